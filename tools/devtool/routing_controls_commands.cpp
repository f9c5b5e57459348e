// The routing block's logic over --prefs (the pickers, the Russian apps and
// sites sheets), one JSON line per run unless told:
//   routing-picker label main|ru                 the button's label, a plain line
//   routing-picker sheet main|ru [--admin] [--lang CODE]
//                                                the sheet's entries in order
//   routing-picker pick main|ru ID --fake-runner F [--calls C]
//                                                {"defaultServer", "ruTarget", "dead"}
//   ru-lists summary apps|sites [--fake-runner F]
//                                                the section's summary, a plain line
//   ru-lists add-domain TEXT                     {"stored", "snack", "field"}
//   ru-lists sites [--search Q]                  {"rows", "empty", "error"}
//   ru-lists apps --fake-runner F [--search Q] [--pick N]
//                                                {"rows", "empty", "error"}
//   ru-lists toggle PKG --uid N --was-checked B --fake-runner F
//                                                {"checked", "apps"}
//   ru-lists recompute --fake-runner F [--api-bases ACCOUNT,RELAY]
//                                                {"result", "snack"}
//   ru-lists close apps|sites --fake-runner F [--calls C]
//                                                {"snack"}
// F is the fake runner's script; C gets the runner's calls as JSON lines.
#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/routing/default_server_notifier.h"
#include "core/routing/ru_apps_bypass_notifier.h"
#include "core/routing/ru_route_target_notifier.h"
#include "core/util/json_qstring.h"
#include "core/vpn/server_liveness_notifier.h"
#include "features/container/app_container.h"
#include "features/routing/routing_quick_controls.h"
#include "features/routing/routing_quick_controls_model.h"
#include "features/routing/ru_apps_sheet.h"
#include "features/routing/ru_apps_sheet_model.h"
#include "features/routing/ru_sites_sheet.h"
#include "features/routing/ru_sites_sheet_model.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/screen_options.h"
#include "tools/devtool/tool_app.h"

#include <QColor>

namespace orbvane::devtool::routing_controls_commands {
namespace {

using Json = nlohmann::ordered_json;
using Picker = RoutingQuickControlsModel::Picker;

// One table serves the three verbs, so it cannot say which of them needs an option. "pick" demands
// --fake-runner itself, in its own branch.
const ArgTable kPickerOptions{{"--admin", ArgKind::flag},
                              {"--lang", ArgKind::value, "CODE"},
                              {"--fake-runner", ArgKind::value, "F"},
                              {"--calls", ArgKind::value, "C"}};
// Shared by the ru-lists verbs in the same way: the handlers ask for the options they cannot do
// without through required().
const ArgTable kListOptions{{"--fake-runner", ArgKind::value, "F"},
                            {"--calls", ArgKind::value, "C"},
                            {"--search", ArgKind::value, "Q"},
                            {"--pick", ArgKind::value, "N"},
                            {"--uid", ArgKind::value, "N"},
                            {"--was-checked", ArgKind::value, "B"},
                            {"--api-bases", ArgKind::value, "ACCOUNT,RELAY"}};

const CommandSyntax kPickerSyntax{
    "routing-picker",
    {"label main|ru", "sheet main|ru [--admin] [--lang CODE]", "pick main|ru ID --fake-runner F [--calls C]"},
    "(the server pickers of the routing block; label prints a plain line)"};
const CommandSyntax kListsSyntax{
    "ru-lists",
    {"summary apps|sites [--fake-runner F]", "add-domain TEXT", "sites [--search Q]",
     "apps --fake-runner F [--search Q] [--pick N]", "toggle PKG --uid N --was-checked B --fake-runner F",
     "recompute --fake-runner F [--api-bases ACCOUNT,RELAY]", "close apps|sites --fake-runner F [--calls C]"},
    "(the Russian apps and sites sheets; summary prints a plain line)"};

// Json is the ordered variant, so the keys come out in the order the callers list them. dump()
// without an indent keeps the value on one line.
void print(DevtoolContext& ctx, const Json& line)
{
    ctx.out() << QString::fromStdString(line.dump()) << "\n";
}

// Empty text becomes null, so a reader of the output has one form to test for "nothing shown".
Json textOrNull(const QString& text)
{
    return text.isEmpty() ? Json() : Json(text);
}

// An absent text and a present but empty one both end up as null.
Json textOrNull(const std::optional<QString>& text)
{
    return text ? textOrNull(*text) : Json();
}

Json listJson(const QStringList& list)
{
    Json array = Json::array();
    for (const QString& entry : list)
        array.push_back(entry);
    return array;
}

// A word other than "main" or "ru" throws the usage error, so callers can use the result without
// checking it.
Picker pickerNamed(const QString& name)
{
    if (name == QLatin1String("main"))
        return Picker::main;
    if (name == QLatin1String("ru"))
        return Picker::ru;
    throw kPickerSyntax.usageError();
}

// The colour is null when the entry has none. Otherwise name() writes red, green and blue without
// the alpha, and the result is put in capitals: 0x8012ab34 prints as #12AB34.
Json entryJson(const PickerEntry& entry)
{
    return {{"kind", PickerEntry::kindName(entry.kind)},
            {"id", textOrNull(entry.id)},
            {"title", entry.title},
            {"subtitle", textOrNull(entry.subtitle)},
            {"selected", entry.selected},
            {"color", entry.color ? Json(QColor::fromRgba(*entry.color).name().toUpper()) : Json()},
            {"dimmed", entry.dimmed}};
}

int pickerCommand(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kPickerOptions);
    const QStringList& rest = args.words();
    const QString verb = rest.value(0);
    // This check has to stay ahead of rest[1], which must not be indexed when fewer than two words
    // were given. The picker word is then resolved before the verb is looked at.
    if (rest.size() < 2)
        throw kPickerSyntax.usageError();
    const Picker which = pickerNamed(rest[1]);
    if (verb == QLatin1String("label") && rest.size() == 2) {
        // "label" and "sheet" start the application with an empty runner script, since they read
        // the model and pick nothing.
        ToolApp app(ctx, QString(), args.optional("--lang"));
        RoutingQuickControlsModel model(routingQuickControlsModelDeps(app.container()), app.texts());
        ctx.out() << model.picker(which).buttonLabel() << "\n";
        return 0;
    }
    if (verb == QLatin1String("sheet") && rest.size() == 2) {
        ToolApp app(ctx, QString(), args.optional("--lang"));
        RoutingQuickControlsModel model(routingQuickControlsModelDeps(app.container()), app.texts());
        // The input is held in a local variable so that --admin can change it. The flag can only
        // switch the admin view on; without it, the value the model supplied stays.
        ServerPickerInput input = model.picker(which).input();
        if (args.flag("--admin"))
            input.adminView = true;
        Json entries = Json::array();
        // The entries come from a picker model built anew on the adjusted input. Asking
        // model.picker(which) for them would miss the --admin change.
        for (const PickerEntry& entry : ServerPickerModel(input, app.texts()).sheetEntries())
            entries.push_back(entryJson(entry));
        print(ctx, entries);
        return 0;
    }
    if (verb == QLatin1String("pick") && rest.size() == 3) {
        const QString script = args.required("--fake-runner", kPickerSyntax.usageText());
        ToolApp app(ctx, script, args.optional("--lang"));
        // The first status is awaited before the model is built and the pick runs. Keep this
        // order, or the pick could start while the application has not yet heard from the runner.
        app.awaitFirstStatus(ctx);
        RoutingQuickControlsModel model(routingQuickControlsModelDeps(app.container()), app.texts());
        // The snack text goes to the error stream, which leaves the standard output with its
        // single JSON line.
        const std::optional<QString> snack = ctx.wait(model.pick(which, rest[2]));
        if (snack)
            ctx.err() << *snack << "\n";
        AppContainer& container = app.container();
        // The three values are read from the application after the pick has finished, so they show
        // what the pick left behind and not what was asked for. An unset default server prints as
        // null.
        const std::optional<QString> stored = container.graph().defaultServerId().state();
        print(ctx, {{"defaultServer", stored ? Json(*stored) : Json()},
                    {"ruTarget", container.graph().ruRouteTarget().state()},
                    {"dead", listJson(container.core().serverLiveness().state())}});
        app.writeCalls(args.value("--calls"));
        // The flush is awaited while the application still exists; app is destroyed when this
        // branch returns.
        ctx.wait(app.core().flush());
        return 0;
    }
    throw kPickerSyntax.usageError();
}

// The installed list as the section reads it; a failure leaves it failed.
void awaitInstalled(DevtoolContext& ctx, RuAppsInstalledList& installed)
{
    // The failure is swallowed so that the command still gets to print. Callers read the model's
    // state after this returns, whether the list loaded or not.
    try {
        ctx.wait(installed.future());
    } catch (const std::exception&) {
        // Shown as the sheet's error row or the package names.
    }
}

// The rows keep the view's order. "empty" and "error" are present in the output even when there is
// nothing to say, and are then null.
Json appsJson(const RuAppsSheetView& view)
{
    Json rows = Json::array();
    for (const RuAppRow& row : view.rows)
        rows.push_back({{"packageName", row.app.packageName}, {"appName", row.app.appName}, {"checked", row.checked}});
    return {{"rows", rows}, {"empty", textOrNull(view.emptyText)}, {"error", textOrNull(view.errorText)}};
}

// The match is exact: "1", "yes" or "True" is a usage error and is not taken as false.
bool flagValue(const QString& text)
{
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    throw UsageError("--was-checked takes true or false");
}

int summary(DevtoolContext& ctx, const Args& args)
{
    // Word 0 is the verb, so the section is word 1. value(1) gives an empty string when it is
    // missing, which the check below turns into a usage error.
    const QString which = args.words().value(1);
    if (args.words().size() != 2 || (which != QLatin1String("apps") && which != QLatin1String("sites")))
        throw kListsSyntax.usageError();
    ToolApp app(ctx, args.value("--fake-runner"), std::nullopt);
    RoutingQuickControlsModel model(routingQuickControlsModelDeps(app.container()), app.texts());
    // The apps summary depends on the installed list, so that list is awaited before the state is
    // read. The sites summary is read without this wait.
    if (which == QLatin1String("apps"))
        awaitInstalled(ctx, model.installedApps());
    ctx.out() << (which == QLatin1String("apps") ? model.state().appsSummary : model.state().sitesSummary) << "\n";
    return 0;
}

int addDomain(DevtoolContext& ctx, const Args& args)
{
    if (args.words().size() != 2)
        throw kListsSyntax.usageError();
    ToolApp app(ctx, QString(), std::nullopt);
    RuSitesSheetModel model(ruSitesSheetModelDeps(app.container()), app.texts());
    model.setField(args.words()[1]);
    // add() returns nothing but an optional snack, so whether a domain was stored is worked out
    // from two facts: the text yields a domain, and add() had no snack to show. Text that yields
    // no domain reports false even if no snack comes back.
    const bool willStore = RuSitesSheetModel::domainFromInput(args.words()[1]).has_value();
    const std::optional<QString> snack = ctx.wait(model.add());
    // The field is read after add(), so it shows what the sheet would leave in the input box.
    print(ctx, {{"stored", willStore && !snack}, {"snack", textOrNull(snack)}, {"field", model.state().field}});
    ctx.wait(app.core().flush());
    return 0;
}

int sites(DevtoolContext& ctx, const Args& args)
{
    ToolApp app(ctx, QString(), std::nullopt);
    RuSitesSheetModel model(ruSitesSheetModelDeps(app.container()), app.texts());
    // The search is set before the state is read, because rows and emptyText are taken from that
    // state. Without --search the text is empty.
    model.setSearch(args.value("--search"));
    // "error" is a fixed null here, which gives the line the same three keys as the one for apps.
    print(ctx,
          {{"rows", listJson(model.state().rows)}, {"empty", textOrNull(model.state().emptyText)}, {"error", Json()}});
    return 0;
}

int apps(DevtoolContext& ctx, const Args& args)
{
    ToolApp app(ctx, args.required("--fake-runner", kListsSyntax.usageText()), std::nullopt);
    // Declared before the model that is built on it, so it is destroyed after the model. Swapping
    // the two declarations would not compile, and giving the list a shorter life would leave the
    // model working on a destroyed object.
    const std::unique_ptr<RuAppsInstalledList> installed =
        makeRuAppsInstalledList(app.container().graph().vpnChannel());
    RuAppsSheetModel model(ruAppsSheetModelDeps(app.container()), *installed, app.texts());
    // A failed load does not stop the command; the rows and error text below then show how the
    // sheet presents it.
    awaitInstalled(ctx, *installed);
    // With --pick 2 the disk picker runs twice, the second time after the first has finished.
    // Without the option, or with 0, it does not run.
    for (qint64 i = args.number("--pick", 0); i > 0; --i)
        ctx.wait(model.pickFromDisk());
    // The search comes after the picks and just before the state is read, so it applies to the
    // list as the picks left it.
    model.setSearch(args.value("--search"));
    print(ctx, appsJson(model.state()));
    ctx.wait(app.core().flush());
    return 0;
}

int toggle(DevtoolContext& ctx, const Args& args)
{
    if (args.words().size() != 2)
        throw kListsSyntax.usageError();
    // The value is checked before the application is built, so a bad one ends the command before
    // anything has started.
    const bool wasChecked = flagValue(args.required("--was-checked", kListsSyntax.usageText()));
    ToolApp app(ctx, args.required("--fake-runner", kListsSyntax.usageText()), std::nullopt);
    const std::unique_ptr<RuAppsInstalledList> installed =
        makeRuAppsInstalledList(app.container().graph().vpnChannel());
    RuAppsSheetModel model(ruAppsSheetModelDeps(app.container()), *installed, app.texts());
    // The app is put together from the command line and not looked up in the installed list, so
    // the package name also fills the place of the display name. The uid is 0 when --uid is not
    // given.
    const InstalledApp picked{args.words()[1], args.words()[1], args.number("--uid", 0)};
    ctx.wait(model.toggle(picked, wasChecked));
    // "checked" is looked up in the bypass list after the toggle and is not derived by negating
    // --was-checked. A toggle that did not take effect therefore shows in the output.
    const QStringList list = app.container().graph().ruAppsBypass().state();
    print(ctx, {{"checked", list.contains(picked.packageName)}, {"apps", listJson(list)}});
    ctx.wait(app.core().flush());
    return 0;
}

int recompute(DevtoolContext& ctx, const Args& args)
{
    // Stays empty without --api-bases, and the application is then given no billing options. The
    // bases are parsed first, so a malformed pair fails before the application is built.
    std::optional<BillingApiOptions> billing;
    if (const auto bases = args.optional("--api-bases"))
        billing = ScreenOptions::parseApiBases(*bases);
    ToolApp app(ctx, args.required("--fake-runner", kListsSyntax.usageText()), std::nullopt, billing);
    const std::unique_ptr<RuAppsInstalledList> installed =
        makeRuAppsInstalledList(app.container().graph().vpnChannel());
    RuAppsSheetModel model(ruAppsSheetModelDeps(app.container()), *installed, app.texts());
    const std::optional<RuAppsRecomputeOutcome> outcome = ctx.wait(model.recompute());
    // When the model returns no outcome, the result is -1 and the snack is null. With an outcome,
    // its own found value and snack are printed.
    print(ctx, {{"result", outcome ? outcome->found : -1}, {"snack", outcome ? Json(outcome->snack) : Json()}});
    ctx.wait(app.core().flush());
    return 0;
}

int close(DevtoolContext& ctx, const Args& args)
{
    // The section word is checked for form, but both sections take the same path: sheetClosed() is
    // not told which sheet it was.
    const QString which = args.words().value(1);
    if (args.words().size() != 2 || (which != QLatin1String("apps") && which != QLatin1String("sites")))
        throw kListsSyntax.usageError();
    ToolApp app(ctx, args.required("--fake-runner", kListsSyntax.usageText()), std::nullopt);
    // As with a pick, the first status is awaited before the model is built and asked to act.
    app.awaitFirstStatus(ctx);
    RoutingQuickControlsModel model(routingQuickControlsModelDeps(app.container()), app.texts());
    const std::optional<QString> snack = ctx.wait(model.sheetClosed());
    print(ctx, {{"snack", textOrNull(snack)}});
    // The calls are written after sheetClosed() has finished, so the ones it led to can be in the
    // file.
    app.writeCalls(args.value("--calls"));
    ctx.wait(app.core().flush());
    return 0;
}

// The verb picks the handler. For "sites", "apps" and "recompute" the word count is tested here,
// because those handlers do not test it; the others check their own. "ru-lists apps x" thus
// matches nothing and reaches the usage error at the end.
int listsCommand(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kListOptions);
    const QString verb = args.words().value(0);
    if (verb == QLatin1String("summary"))
        return summary(ctx, args);
    if (verb == QLatin1String("add-domain"))
        return addDomain(ctx, args);
    if (args.words().size() == 1 && verb == QLatin1String("sites"))
        return sites(ctx, args);
    if (args.words().size() == 1 && verb == QLatin1String("apps"))
        return apps(ctx, args);
    if (verb == QLatin1String("toggle"))
        return toggle(ctx, args);
    if (args.words().size() == 1 && verb == QLatin1String("recompute"))
        return recompute(ctx, args);
    if (verb == QLatin1String("close"))
        return close(ctx, args);
    throw kListsSyntax.usageError();
}

} // namespace

// Pairs each syntax with its handler. The handlers throw usage errors from the same syntax
// objects, so the two must be kept matched.
ORBVANE_DEVTOOL_COMMAND(kPickerSyntax, pickerCommand);
ORBVANE_DEVTOOL_COMMAND(kListsSyntax, listsCommand);

} // namespace orbvane::devtool::routing_controls_commands
