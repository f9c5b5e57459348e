// The settings page's logic over --prefs, one JSON line per run:
//   settings labels                              the rows' subtitles
//   settings pick theme|buttons-place|ad-block VALUE | --dismiss
//                                                {"wrote", "stored"}
//   settings boot-vpn on|off [--handoff yes|no] --fake-runner F [--calls C]
//   settings auto-connect on|off [--handoff yes|no] [--fake-runner F] [--calls C]
//                                                {"snack", "handoffAsked", "busy", "launchOnBoot", "autoConnect"}
//   settings about [--fake-runner F]             {"name", "version", "links"}
//   settings update --manifest URL [--install] [--fake-runner F]
//                                                {"subtitle", "button", "snack"}
//   settings repair [--fake-runner F] [--api-bases ACCOUNT,RELAY]
//                                                {"snack", "busy"}
//   settings camera --cameras JSON [--choose NAME | --system | --dismiss]
//                                                {"subtitle", "choices", "note", "stored"}
//   settings tiles [--fake-runner F]             {"connectedServer", "battery", "oemShown"}
// F is the fake runner's script; C gets the runner's calls as JSON lines.
// The account server is asked only with --api-bases.
#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/network/update_service.h"
#include "core/routing/boot_vpn_busy_notifier.h"
#include "core/storage/preference_keys.h"
#include "core/storage/preference_store.h"
#include "core/vpn/vpn_controller.h"
#include "features/container/app_container.h"
#include "features/home/vpn_handoff.h"
#include "features/preferences/app_preference_notifiers.h"
#include "features/preferences/auto_connect_on_launch_notifier.h"
#include "features/preferences/launch_on_boot_notifier.h"
#include "features/settings/battery_tile_model.h"
#include "features/settings/camera_tile_model.h"
#include "features/settings/oem_helper_model.h"
#include "features/settings/repair_tile_model.h"
#include "features/settings/settings_screen.h"
#include "features/settings/update_tile_model.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/screen_options.h"
#include "tools/devtool/tool_app.h"

namespace orbvane::devtool::settings_commands {
namespace {

using Json = nlohmann::ordered_json;

// Runs the logic behind the settings page without the page. settingsCommand parses the words once
// against this table and hands the Args to one function per verb. Each function builds a ToolApp,
// drives a model over its container, waits for every task in turn and prints one JSON line from
// the state that results. The app is declared before the models because they work on objects it
// owns, and locals are destroyed in reverse order. The verbs that can change preferences or the
// connection also flush before returning. The table is shared, so a verb does not itself reject an
// option it has no use for.
const ArgTable kOptions{{"--fake-runner", ArgKind::value, "F"},
                        {"--calls", ArgKind::value, "C"},
                        {"--api-bases", ArgKind::value, "ACCOUNT,RELAY"},
                        {"--dismiss", ArgKind::flag},
                        {"--handoff", ArgKind::value, "yes|no"},
                        {"--manifest", ArgKind::value, "URL"},
                        {"--install", ArgKind::flag},
                        {"--cameras", ArgKind::value, "JSON"},
                        {"--choose", ArgKind::value, "NAME"},
                        {"--system", ArgKind::flag},
                        {"--lang", ArgKind::value, "CODE"}};

const CommandSyntax kSyntax{"settings",
                            {"labels", "pick theme|buttons-place|ad-block VALUE|--dismiss",
                             "boot-vpn on|off [--handoff yes|no] [--fake-runner F] [--calls C]",
                             "auto-connect on|off [--handoff yes|no] [--fake-runner F] [--calls C]",
                             "about [--fake-runner F]", "update --manifest URL [--install] [--fake-runner F]",
                             "repair [--fake-runner F] [--api-bases ACCOUNT,RELAY]",
                             "camera --cameras JSON [--choose NAME|--system|--dismiss]", "tiles [--fake-runner F]"},
                            "(the settings page's rows, pickers, tiles and About)"};

void print(DevtoolContext& ctx, const Json& line)
{
    // dump() without an indent adds no line breaks and escapes those inside strings, so the result
    // stays on one line whatever text it carries.
    ctx.out() << QString::fromStdString(line.dump()) << "\n";
}

// An empty text means there was nothing to show, such as no snack, and is printed as null so that
// a reader need not treat "" as a special case.
Json textOrNull(const QString& text)
{
    return text.isEmpty() ? Json() : Json(text);
}

// Only vpnSwitch and repair use this. Without the option they pass nullopt on to ToolApp.
std::optional<BillingApiOptions> billingOf(const Args& args)
{
    if (const auto bases = args.optional("--api-bases"))
        return ScreenOptions::parseApiBases(*bases);
    return std::nullopt;
}

// The match is exact and case-sensitive: "On" or "1" is a usage error, not off.
bool onOff(const QString& word)
{
    if (word == QLatin1String("on"))
        return true;
    if (word == QLatin1String("off"))
        return false;
    throw kSyntax.usageError();
}

int labels(DevtoolContext& ctx, const Args& args)
{
    ToolApp app(ctx, args.value("--fake-runner"), args.optional("--lang"));
    SettingsModel model(settingsModelDeps(app.container()), app.texts());
    Json line = Json::object();
    // Each key has to name a row of the model, as the pointer from row() is dereferenced at once.
    // ordered_json keeps the keys in this order in the output.
    for (const char* key : {"language", "theme", "buttonsPlace", "adBlock", "appLock"})
        line[key] = model.state().row(QString::fromLatin1(key))->subtitle;
    print(ctx, line);
    return 0;
}

// The index of VALUE among NAMES; a usage error for any other.
int indexOf(const QStringList& names, const QString& value)
{
    // The position itself goes to the model as the picked option, so the order of names is part of
    // the contract: "light" among system, light, dark gives 1. Reordering a caller's list would
    // pick a different option for the same word.
    const qsizetype index = names.indexOf(value);
    if (index < 0)
        throw UsageError(QStringLiteral("VALUE is one of %1").arg(names.join(QStringLiteral(", "))));
    return int(index);
}

int pick(DevtoolContext& ctx, const Args& args)
{
    // Word 0 is the verb "pick", so the picker's name is word 1 and VALUE is word 2.
    const QString which = args.words().value(1);
    const bool dismiss = args.flag("--dismiss");
    // --dismiss takes the place of VALUE: "pick theme dark" has three words, "pick theme
    // --dismiss" has two, since flags are not counted among the words. Giving both is a usage
    // error.
    if (args.words().size() != (dismiss ? 2 : 3))
        throw kSyntax.usageError();
    const QString value = args.words().value(2);
    ToolApp app(ctx, args.value("--fake-runner"), std::nullopt);
    SettingsModel model(settingsModelDeps(app.container()), app.texts());
    PreferenceStore& prefs = app.core().preferences();
    bool wrote = false;
    QString key;
    if (which == QLatin1String("theme")) {
        // An empty index tells the model that the picker was closed without a choice. The
        // conditional also keeps indexOf from seeing the empty value of a dismissed run, which it
        // would refuse.
        const std::optional<int> index =
            dismiss ? std::nullopt : std::optional(indexOf({"system", "light", "dark"}, value));
        wrote = ctx.wait(model.pickTheme(index));
        key = prefkeys::kThemeMode.bareName();
    } else if (which == QLatin1String("buttons-place")) {
        const std::optional<int> index =
            dismiss ? std::nullopt : std::optional(indexOf({"float", "tray", "both"}, value));
        wrote = ctx.wait(model.pickButtonsPlace(index));
        key = prefkeys::kButtonsPlace.bareName();
    } else if (which == QLatin1String("ad-block")) {
        // As with the theme, these words must stay in the order of the model's options: "geosite"
        // is 3.
        const std::optional<int> index =
            dismiss ? std::nullopt : std::optional(indexOf({"off", "adguardDns", "builtinDomains", "geosite"}, value));
        wrote = ctx.wait(model.pickAdBlock(index));
        key = prefkeys::kAdBlock.bareName();
    } else {
        throw kSyntax.usageError();
    }
    // Read back from the store under the picked setting's key, not echoed from VALUE, so the line
    // shows what the pick really left there. After a dismissal that is the earlier value, or null
    // if none was stored.
    const std::optional<QString> stored = prefs.getString(key);
    print(ctx, {{"wrote", wrote}, {"stored", stored ? Json(*stored) : Json()}});
    // Waited for while the app still exists, since it is destroyed when this function returns.
    ctx.wait(app.core().flush());
    return 0;
}

// Answers the hand-off question with ANSWER and records that it was asked.
QCoro::Task<std::optional<bool>> answerHandoff(bool answer)
{
    // A coroutine because the question callback of handoffVpn has to return a task. The optional
    // is filled for yes and for no alike, so the question never counts as unanswered. The asked
    // flag is set in scriptedHandoff.
    co_return answer;
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): the tool's app outlives the run
QCoro::Task<bool> scriptedHandoff(AppContainer& container, QString owner, bool answer, bool& asked)
{
    // Set before handoffVpn is called, so it records that the model started a hand-off, whatever
    // the answer or the outcome is.
    asked = true;
    // The question's own argument is ignored; the answer was fixed by --handoff before the run
    // began. It is captured by value, so the callback does not depend on this frame for it.
    auto handing = handoffVpn(container, std::move(owner), [answer](QString) { return answerHandoff(answer); });
    co_return co_await std::move(handing);
}

// Serves both boot-vpn and auto-connect; boot only selects which toggle of the model is called.
// The printed line carries both settings in either case, so an effect of one switch on the other
// can be seen.
int vpnSwitch(DevtoolContext& ctx, const Args& args, bool boot)
{
    if (args.words().size() != 2)
        throw kSyntax.usageError();
    const bool on = onOff(args.words()[1]);
    // Without --handoff the question is answered no. Any word but yes or no is refused before the
    // app is built, so a mistyped run changes nothing.
    const QString handoffWord = args.value("--handoff", QStringLiteral("no"));
    if (handoffWord != QLatin1String("yes") && handoffWord != QLatin1String("no"))
        throw kSyntax.usageError();
    ToolApp app(ctx, args.value("--fake-runner"), std::nullopt, billingOf(args));
    // Comes before the model is built and toggled, so that neither starts from a VPN state that
    // has yet to be reported.
    app.awaitFirstStatus(ctx);
    AppContainer& container = app.container();
    SettingsModel model(settingsModelDeps(container), app.texts());
    QString snack;
    // Connected before the toggle, or a snack sent while it runs would be lost. Each snack
    // overwrites the one before, so the line shows the last.
    QObject::connect(&model, &SettingsModel::snack, [&snack](const QString& text) { snack = text; });
    bool asked = false;
    const bool answer = handoffWord == QLatin1String("yes");
    // container and asked are captured by reference, so the toggle's task has to end before this
    // function does. ctx.wait below sees to that; starting the toggle without waiting would leave
    // both references dangling.
    SettingsModel::Handoff handoff = [&container, answer, &asked](QString owner) {
        return scriptedHandoff(container, std::move(owner), answer, asked);
    };
    if (boot)
        ctx.wait(model.toggleBootVpn(on, handoff));
    else
        ctx.wait(model.toggleAutoConnect(on, handoff));
    print(ctx, {{"snack", textOrNull(snack)},
                {"handoffAsked", asked},
                {"busy", container.graph().bootVpnBusy().state()},
                {"launchOnBoot", container.preferenceNotifiers().launchOnBoot().state()},
                {"autoConnect", container.preferenceNotifiers().autoConnectOnLaunch().state()}});
    // Written after the toggle has finished, so that the calls it made to the runner are included.
    app.writeCalls(args.value("--calls"));
    ctx.wait(app.core().flush());
    return 0;
}

int about(DevtoolContext& ctx, const Args& args)
{
    ToolApp app(ctx, args.value("--fake-runner"), args.optional("--lang"));
    SettingsModel model(settingsModelDeps(app.container()), app.texts());
    const AboutInfo info = ctx.wait(model.about());
    Json links = Json::array();
    for (const AboutInfo::Link& link : info.links)
        links.push_back({{"label", link.label}, {"url", link.url.toString()}});
    print(ctx, {{"name", info.name}, {"version", info.version}, {"links", links}});
    return 0;
}

int update(DevtoolContext& ctx, const Args& args)
{
    UpdateServiceOptions options;
    options.manifestBase = args.required("--manifest", kSyntax.usageText());
    // Lets URL be a plain http address on the local machine, so a manifest can be served from
    // there for a test run.
    options.allowLoopbackHttp = true;
    ToolApp app(ctx, args.value("--fake-runner"), args.optional("--lang"));
    AppContainer& container = app.container();
    // A service of the tool's own, because the manifest base comes from the command line; it
    // shares the app's http client. The model is handed this object, so it is declared first and
    // outlives the model.
    UpdateService updates(app.core().http(), options);
    UpdateTileModel model(container.graph().vpnChannel(), container.core().routing(), updates, app.texts());
    // The steps run strictly in turn: the current version is loaded, then the check is made, and
    // only then may an install follow.
    ctx.wait(model.loadCurrent());
    ctx.wait(model.check());
    QString snack;
    // Without --install the snack stays empty and prints as null. The subtitle and button are read
    // afterwards, so with --install they show the state that the install left.
    if (args.flag("--install"))
        snack = ctx.wait(model.install()).snack;
    print(ctx, {{"subtitle", textOrNull(model.state().subtitle)},
                {"button", textOrNull(model.state().button)},
                {"snack", textOrNull(snack)}});
    return 0;
}

int repair(DevtoolContext& ctx, const Args& args)
{
    ToolApp app(ctx, args.value("--fake-runner"), args.optional("--lang"), billingOf(args));
    app.awaitFirstStatus(ctx);
    VpnController& controller = app.container().graph().vpnController();
    // The model knows the repair only as a callback. The controller belongs to the app's graph, so
    // the captured reference holds for as long as the app does.
    RepairTileModel model([&controller] { return controller.repairConnection(); }, app.texts());
    const QString snack = ctx.wait(model.repair());
    // busy is read once the repair has been waited for, so true here would mean that the tile did
    // not return to rest.
    print(ctx, {{"snack", textOrNull(snack)}, {"busy", model.busy()}});
    app.writeCalls(args.value("--calls"));
    ctx.wait(app.core().flush());
    return 0;
}

// Turns the JSON list into cameras in the same order, which matters because camera() derives the
// chosen index from the position. The first bad item throws, so a partly read list is never
// returned; an empty array gives an empty list.
QList<CameraChoice> camerasFrom(const Json& list)
{
    if (!list.is_array())
        throw UsageError("--cameras takes a list of {\"name\", \"lens\"}");
    QList<CameraChoice> cameras;
    for (const Json& item : list) {
        // value() may only be called on an object, hence the order of the tests. A missing name
        // yields null, which is no string, so one test covers both a missing and a wrongly typed
        // name.
        if (!item.is_object() || !item.value("name", Json()).is_string())
            throw UsageError("a camera needs a \"name\"");
        // The lens may be left out: {"name": "A"} becomes an external camera.
        const std::string lens = item.value("lens", std::string("external"));
        CameraChoice camera{QString::fromStdString(item["name"].get<std::string>())};
        if (lens == "front")
            camera.lens = CameraChoice::Lens::front;
        else if (lens == "back")
            camera.lens = CameraChoice::Lens::back;
        else if (lens == "external")
            camera.lens = CameraChoice::Lens::external;
        else
            throw UsageError("\"lens\" is front, back or external");
        cameras.append(camera);
    }
    return cameras;
}

int camera(DevtoolContext& ctx, const Args& args)
{
    const QString given = args.required("--cameras", kSyntax.usageText());
    // The list itself, or a file (or "-") holding it.
    Json list = Json::parse(given.toStdString(), nullptr, false);
    // The parse was told not to throw, so text that is no JSON comes back as discarded and is then
    // taken as the input's name: [{"name": "A"}] is used directly, while cams.json is read.
    if (list.is_discarded())
        list = ctx.readJsonInput(given);
    const QList<CameraChoice> cameras = camerasFrom(list);
    ToolApp app(ctx, QString(), args.optional("--lang"));
    CameraTileModel model(
        app.container().core().routing(), [cameras] { return cameras; }, app.texts());
    // Done before choose, whose index refers to a position in the model's list.
    model.ensureCameras();
    std::optional<int> chosen;
    if (args.flag("--system")) {
        // Index 0 is the system's own camera, so the given cameras count from 1.
        chosen = 0;
    } else if (const auto name = args.optional("--choose")) {
        // With cameras A and B, "--choose B" is found at i = 1 and gives 2. The loop does not stop
        // at a match, so of two cameras with one name the later is chosen.
        for (qsizetype i = 0; i < cameras.size(); ++i) {
            if (cameras[i].name == *name)
                chosen = int(i) + 1;
        }
        if (!chosen)
            throw UsageError(QStringLiteral("no camera named %1").arg(*name));
    }
    // chosen is still empty when neither --system nor --choose was given, which the model takes as
    // a dismissed picker. If both were given, --system wins, as it is tested first.
    ctx.wait(model.choose(chosen));
    const SettingsChoices choices = model.choices();
    Json rows = Json::array();
    for (qsizetype i = 0; i < choices.rows.size(); ++i)
        rows.push_back({{"label", choices.rows[i].label},
                        {"value", model.valueAt(int(i))},
                        {"selected", choices.rows[i].selected}});
    // Taken from the routing repository and not from the model, so the line can be compared with
    // the subtitle and the selected row.
    const QString stored = app.container().core().routing().getDefaultCameraName();
    print(ctx, {{"subtitle", model.state().subtitle},
                {"choices", rows},
                {"note", textOrNull(choices.note)},
                {"stored", textOrNull(stored)}});
    ctx.wait(app.core().flush());
    return 0;
}

int tiles(DevtoolContext& ctx, const Args& args)
{
    ToolApp app(ctx, args.value("--fake-runner"), args.optional("--lang"));
    app.awaitFirstStatus(ctx);
    AppContainer& container = app.container();
    SettingsModel model(settingsModelDeps(container), app.texts());
    BatteryTileModel battery(container.graph().vpnChannel(), container.timers(), app.texts());
    OemHelperModel oem(container.graph().vpnChannel());
    // The tiles start without data, so all three loads are waited for before any state is read for
    // the line.
    ctx.wait(battery.loadOem());
    ctx.wait(battery.refresh());
    ctx.wait(oem.load());
    // This row may be absent: row() then gives a null pointer, which is printed as null.
    const SettingsRow* server = model.state().row(QStringLiteral("connectedServer"));
    print(ctx, {{"connectedServer", server ? Json(server->subtitle) : Json()},
                {"battery", {{"subtitle", battery.state().subtitle}, {"tappable", battery.state().tappable}}},
                {"oemShown", oem.shown()}});
    return 0;
}

int settingsCommand(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kOptions);
    // value(0) is an empty string when no words were given. It matches no verb, so such a run ends
    // in the usage error below.
    const QString verb = args.words().value(0);
    if (verb == QLatin1String("labels") && args.words().size() == 1)
        return labels(ctx, args);
    // pick and the two switches take further words and check the count themselves; the other verbs
    // stand alone, so their count is checked here.
    if (verb == QLatin1String("pick"))
        return pick(ctx, args);
    if (verb == QLatin1String("boot-vpn"))
        return vpnSwitch(ctx, args, true);
    if (verb == QLatin1String("auto-connect"))
        return vpnSwitch(ctx, args, false);
    if (verb == QLatin1String("about") && args.words().size() == 1)
        return about(ctx, args);
    if (verb == QLatin1String("update") && args.words().size() == 1)
        return update(ctx, args);
    if (verb == QLatin1String("repair") && args.words().size() == 1)
        return repair(ctx, args);
    if (verb == QLatin1String("camera") && args.words().size() == 1)
        return camera(ctx, args);
    if (verb == QLatin1String("tiles") && args.words().size() == 1)
        return tiles(ctx, args);
    throw kSyntax.usageError();
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kSyntax, settingsCommand);

} // namespace orbvane::devtool::settings_commands
