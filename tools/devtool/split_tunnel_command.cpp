// split-tunnel: the split-tunnelling page and its app picker over --prefs,
// one JSON line.
//   split-tunnel show [--fake-runner F]
//   split-tunnel enable true|false | mode exclude|include | remove PKG | clear
//       (each --fake-runner F [--calls C]): the change as the page makes it
//       (stored, then a running tunnel re-applied)
//     each prints {"enabled", "mode", "packages", "status", "header",
//     "clear": whether "Clear" shows, "empty": the empty list's hint or null}
//   split-tunnel picker --fake-runner F [--calls C] STEP...
//       the picker opened over the stored packages, then the steps in the
//       order given: --search Q, --tick PKG, --untick PKG, --pick-from-disk,
//       --deselect-all, and last --done or --dismiss; prints {"selected": the
//       header, "rows": [{"packageName", "appName", "checked"}], "empty": the
//       empty row or null, "error": the failure row or null, "stored": the
//       packages stored afterwards}
#include "core/app/core_graph.h"
#include "core/i18n/locale_tag.h"
#include "core/routing/split_tunnel_notifier.h"
#include "core/util/json_qstring.h"
#include "features/container/app_container.h"
#include "features/routing/app_picker_model.h"
#include "features/routing/split_tunnel_screen_model.h"
#include "l10n/app_localizations_lookup.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/scripted_app.h"

namespace orbvane::devtool::split_tunnel_command {
namespace {

using Json = nlohmann::ordered_json;

// The fourth field marks an option as one that requireMarked() demands. change() relies on it for
// --fake-runner, while kShowOptions leaves the mark off because show can also read the settings
// with no runner at all.
const ArgTable kRunnerOptions{{"--fake-runner", ArgKind::value, "F", true}, {"--calls", ArgKind::value, "C"}};
const ArgTable kShowOptions{{"--fake-runner", ArgKind::value, "F"}};
// The parsed table serves to validate the words and to read --fake-runner and --calls; the steps
// themselves are read again from the raw words by stepsOf(). An option added here that takes a
// value must also go into the takingValue list there, or its value would be counted as a step of
// its own.
const ArgTable kPickerOptions{{"--fake-runner", ArgKind::value, "F", true},
                              {"--calls", ArgKind::value, "C"},
                              {"--search", ArgKind::list, "Q"},
                              {"--tick", ArgKind::list, "PKG"},
                              {"--untick", ArgKind::list, "PKG"},
                              {"--pick-from-disk", ArgKind::flag},
                              {"--deselect-all", ArgKind::flag},
                              {"--done", ArgKind::flag},
                              {"--dismiss", ArgKind::flag}};

// Thrown by the subcommands when words are missing, surplus or unknown. kSyntax at the end of the
// file spells out the same forms separately, so a changed form has to be edited in both places.
const char* const kUsage = "usage: split-tunnel show [--fake-runner F] | split-tunnel enable true|false | mode "
                           "exclude|include | remove PKG | clear --fake-runner F [--calls C] | split-tunnel picker "
                           "--fake-runner F [--calls C] [--search Q] [--tick PKG] [--untick PKG] [--pick-from-disk] "
                           "[--deselect-all]... [--done|--dismiss]";

// The language is fixed, so the status, header and hint texts in the output stay the same whatever
// language the preferences hold.
AppLocalizations english()
{
    return lookupAppLocalizations(LocaleTag::parse(u"en"));
}

// Starts from an explicit array so that an empty list prints as [] and not as null.
Json textList(const QStringList& texts)
{
    Json list = Json::array();
    for (const QString& text : texts)
        list.push_back(text);
    return list;
}

Json viewJson(const SplitTunnelView& view)
{
    // The keys come out in the order written here, because Json is the ordered variant. "empty" is
    // always present: null stands for a list that shows no hint.
    return Json{{"enabled", view.enabled},
                {"mode", view.mode == SplitTunnelMode::exclude ? "exclude" : "include"},
                {"packages", textList(view.packages)},
                {"status", view.status},
                {"header", view.header},
                {"clear", view.clear},
                {"empty", view.empty ? Json(*view.empty) : Json()}};
}

void print(DevtoolContext& ctx, const Json& line)
{
    // dump() without an indent keeps the object on one line and escapes line breaks inside texts,
    // which gives the one JSON line per run.
    ctx.out() << QString::fromStdString(line.dump()) << "\n";
    ctx.flush();
}

int show(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kShowOptions);
    if (!args.words().isEmpty())
        throw UsageError(kUsage);
    // Both holders live at function scope because notifier points into one of them and is still
    // used after the branch ends. Only one is ever filled.
    std::optional<ScriptedApp> app;
    std::optional<SplitTunnelNotifier> stored;
    SplitTunnelNotifier* notifier = nullptr;
    // With a runner the notifier is the one inside a whole app container, so the page is read as
    // the running app would hold it. Without one, a notifier built directly over the context's
    // routing store is enough.
    if (args.has("--fake-runner")) {
        app.emplace(ctx, args.value("--fake-runner"));
        notifier = &app->container().graph().splitTunnel();
    } else {
        notifier = &stored.emplace(ctx.routing());
    }
    const SplitTunnelScreenModel model(*notifier, english());
    print(ctx, viewJson(model.state()));
    return 0;
}

// The match is exact and case-sensitive: "True" or "1" ends in the usage error instead of counting
// as false.
bool flagWord(const QString& word)
{
    if (word == QLatin1String("true"))
        return true;
    if (word == QLatin1String("false"))
        return false;
    throw UsageError(kUsage);
}

SplitTunnelMode modeWord(const QString& word)
{
    if (word == QLatin1String("exclude"))
        return SplitTunnelMode::exclude;
    if (word == QLatin1String("include"))
        return SplitTunnelMode::include;
    throw UsageError(kUsage);
}

int change(DevtoolContext& ctx, const QString& verb, const QStringList& words)
{
    const Args args = Args::parse(words, kRunnerOptions);
    const QStringList& rest = args.words();
    const bool takesWord = verb != QLatin1String("clear");
    // clear stands alone, and the other three verbs take exactly one word. This also guards the
    // rest.first() calls below, which need a non-empty list.
    if (rest.size() != (takesWord ? 1 : 0))
        throw UsageError(kUsage);
    args.requireMarked(QStringLiteral("split-tunnel %1").arg(verb));
    ScriptedApp app(ctx, args.value("--fake-runner"));
    SplitTunnelScreenModel model(app.container().graph().splitTunnel(), english());
    // Each branch waits until the change has finished, so the calls and the state written
    // afterwards include its effects. An unknown word such as "enable maybe" passes the count
    // check above and throws here while the argument is being worked out, before the setter is
    // called.
    if (verb == QLatin1String("enable"))
        ctx.wait(model.setEnabled(flagWord(rest.first())));
    else if (verb == QLatin1String("mode"))
        ctx.wait(model.setMode(modeWord(rest.first())));
    else if (verb == QLatin1String("remove"))
        ctx.wait(model.removePackage(rest.first()));
    else
        ctx.wait(model.clear());
    app.writeCalls(args.value("--calls"));
    // The state is asked for again after the change, so the line shows the page as it stands now,
    // not as it was when the model was built.
    print(ctx, viewJson(model.state()));
    return 0;
}

// The view has a single text whose meaning depends on the body, so at most one of "empty" and
// "error" is filled and both are null when the body is neither. STORED comes from the notifier and
// not from the view: after ticks without --done, "checked" and "stored" may differ.
Json pickerJson(const AppPickerView& view, const QStringList& stored)
{
    Json rows = Json::array();
    for (const AppPickerRow& row : view.rows)
        rows.push_back(Json{{"packageName", row.packageName}, {"appName", row.appName}, {"checked", row.checked}});
    return Json{{"selected", view.selected},
                {"rows", rows},
                {"empty", view.body == AppPickerView::Body::empty ? Json(view.text) : Json()},
                {"error", view.body == AppPickerView::Body::error ? Json(view.text) : Json()},
                {"stored", textList(stored)}};
}

// The steps in the order they stand among WORDS (the parser keeps each
// option's values, not their order among the others).
QList<std::pair<QString, QString>> stepsOf(const QStringList& words)
{
    // Includes --fake-runner and --calls although they are no steps, because their values have to
    // be skipped as well.
    const QStringList takingValue{"--search", "--tick", "--untick", "--fake-runner", "--calls"};
    QList<std::pair<QString, QString>> steps;
    // For example, "--fake-runner F --search mail --tick a.b --done" gives (--search, mail),
    // (--tick, a.b) and (--done, empty). F is passed over together with its option.
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words.at(i);
        const bool valued = takingValue.contains(word);
        if (word != QLatin1String("--fake-runner") && word != QLatin1String("--calls"))
            steps.append({word, valued ? words.value(i + 1) : QString()});
        // Steps over the value just used; otherwise "mail" from the example would become a step
        // too, and a closing step followed by it would no longer be the last one.
        if (valued)
            ++i;
    }
    return steps;
}

int picker(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kPickerOptions);
    if (!args.words().isEmpty())
        throw UsageError(kUsage);
    args.requireMarked(QStringLiteral("split-tunnel picker"));
    const QList<std::pair<QString, QString>> steps = stepsOf(words);
    // Checked before the app is built, so a wrong order changes nothing. With both --done and
    // --dismiss given, the first of them is not last and is refused as well.
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const bool closing = steps[i].first == QLatin1String("--done") || steps[i].first == QLatin1String("--dismiss");
        if (closing && i != steps.size() - 1)
            throw UsageError("--done or --dismiss comes last");
    }
    ScriptedApp app(ctx, args.value("--fake-runner"));
    SplitTunnelNotifier& notifier = app.container().graph().splitTunnel();
    // The model receives the stored packages as its starting selection. Ticks gather in the model,
    // and the notifier is written only by the --done step.
    AppPickerModel model(app.container().graph().vpnChannel(), notifier.state().packages, english());
    // The app list must be loaded before the first step, since searching and ticking work on it.
    ctx.wait(model.load());
    // Steps run one after another, and those that return a task are waited for, so a later step
    // sees the result of an earlier one. "--tick a.b --deselect-all" and the reverse order
    // therefore can end differently.
    for (const auto& [step, value] : steps) {
        if (step == QLatin1String("--search"))
            model.setSearch(value);
        else if (step == QLatin1String("--tick"))
            model.setChecked(value, true);
        else if (step == QLatin1String("--untick"))
            model.setChecked(value, false);
        else if (step == QLatin1String("--pick-from-disk"))
            ctx.wait(model.pickFromDisk());
        else if (step == QLatin1String("--deselect-all"))
            model.deselectAll();
        else if (step == QLatin1String("--done"))
            ctx.wait(notifier.setPackages(model.selection()));
        // --dismiss: the sheet closes and nothing is stored.
    }
    app.writeCalls(args.value("--calls"));
    // The notifier is read after the last step: it shows the new selection after --done and the
    // former packages otherwise.
    print(ctx, pickerJson(model.state(), notifier.state().packages));
    return 0;
}

int splitTunnelCommand(DevtoolContext& ctx, const QStringList& args)
{
    // value(0) gives an empty string for an empty list, so the bare command falls through to the
    // usage error. change() gets the verb as well because it serves four of them.
    const QString sub = args.value(0);
    if (sub == QLatin1String("show"))
        return show(ctx, args.mid(1));
    if (sub == QLatin1String("enable") || sub == QLatin1String("mode") || sub == QLatin1String("remove") ||
        sub == QLatin1String("clear"))
        return change(ctx, sub, args.mid(1));
    if (sub == QLatin1String("picker"))
        return picker(ctx, args.mid(1));
    throw UsageError(kUsage);
}

} // namespace

const CommandSyntax kSyntax{"split-tunnel",
                            {"show [--fake-runner F]", "enable true|false --fake-runner F [--calls C]",
                             "mode exclude|include --fake-runner F [--calls C]",
                             "remove PKG --fake-runner F [--calls C]", "clear --fake-runner F [--calls C]",
                             "picker --fake-runner F [--calls C] [--search Q] [--tick PKG] [--untick PKG] "
                             "[--pick-from-disk] [--deselect-all]... [--done|--dismiss]"},
                            "the split-tunnelling page and its app picker"};
ORBVANE_DEVTOOL_COMMAND(kSyntax, splitTunnelCommand);

} // namespace orbvane::devtool::split_tunnel_command
