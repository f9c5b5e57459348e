// vpn-channel --fake-runner FILE WRAPPER [ARGS-JSON]
// Calls one wrapper of the app's VPN platform channel against a runner that
// answers from FILE (the fake runner's script: method name to {"value": V},
// {"error": {"code", "message", "details"}} or {"missing": true}, or a list
// of these used in turn; an unscripted method has no handler). ARGS-JSON is
// an object of the wrapper's arguments by name. Prints the result as JSON
// (null for none); a failure that reaches the caller is printed on stderr as
// {"error", ...} with exit code 1.
#include "channel/in_process_messenger.h"
#include "channel/platform_exception.h"
#include "core/util/json_qstring.h"
#include "core/util/json_variant.h"
#include "core/vpn/platform_reply_error.h"
#include "core/vpn/vpn_platform_channel.h"
#include "tests/support/fake_runner.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"

#include <functional>
#include <vector>

namespace orbvane::devtool::vpn_channel_command {
namespace {

using Json = nlohmann::ordered_json;

// Looks a wrapper name up in a table of coroutine lambdas and runs the one it finds on a
// VpnPlatformChannel whose messenger has a scripted runner at its other end. Arguments travel as a
// JSON object through WrapperArgs, which checks the type of a value when the lambda reads it, and
// results come back through the toJson overloads. settle() turns the three failures a channel call
// may pass on into an Outcome, from which vpnChannelCommand picks stdout with 0 or stderr with 1.
// A UsageError is not among the three and leaves the command as an exception.
const ArgTable kOptions{{"--fake-runner", ArgKind::value, "FILE", true}};
// Must stay below kOptions: both are set up in the order they are written here, and the usage text
// is built from that table.
const CommandSyntax kSyntax{"vpn-channel",
                            {Args::usage(kOptions) + " WRAPPER [ARGS-JSON]"},
                            "calls one wrapper of the VPN platform channel against scripted runner answers "
                            "(vpn-channel --help lists them) and prints its result"};

// The wrapper's named arguments; an absent one takes the wrapper's default.
class WrapperArgs {
public:
    explicit WrapperArgs(Json args) : _args(std::move(args)) {}

    // Only a missing or null value takes the fallback. {"splitMode": ""} stays an empty text,
    // while {} gives startVpn "none".
    QString text(const char* name, const QString& absent = {}) const { return optionalText(name).value_or(absent); }
    // A missing key and an explicit null both give nullopt, so a wrapper such as setTallowickTray
    // can tell "not given" from an empty text.
    std::optional<QString> optionalText(const char* name) const
    {
        const Json& value = get(name);
        if (value.is_null())
            return std::nullopt;
        // Nothing is converted: {"config": 5} is refused, not read as "5".
        if (!value.is_string())
            fail(name, "text");
        return value.get<QString>();
    }
    bool flag(const char* name) const
    {
        const Json& value = get(name);
        if (!value.is_null() && !value.is_boolean())
            fail(name, "true or false");
        return value.is_boolean() && value.get<bool>();
    }
    // The test is on the JSON type, not on the value: {"port": 8080} is accepted, but {"port":
    // 8080.0} is a float and is refused.
    qint64 integer(const char* name, qint64 absent = 0) const
    {
        const Json& value = get(name);
        if (value.is_null())
            return absent;
        if (!value.is_number_integer())
            fail(name, "an integer");
        return value.get<qint64>();
    }
    // Whole numbers pass too, so {"lat": 55} gives 55.0. A missing or null value gives 0.0.
    double number(const char* name) const
    {
        const Json& value = get(name);
        if (!value.is_null() && !value.is_number())
            fail(name, "a number");
        return value.is_number() ? value.get<double>() : 0.0;
    }
    // Missing and null give an empty list. Only the outer array is checked here; its items are
    // handed on in whatever form jsonToVariant gives them.
    QVariantList list(const char* name) const
    {
        const Json& value = get(name);
        if (!value.is_null() && !value.is_array())
            fail(name, "a list");
        return jsonToVariant(value.is_null() ? Json::array() : value).toList();
    }
    // Items are converted, not checked: QVariant::toString gives an empty string for a value it
    // has no text conversion for, and that string still takes its place in the list.
    QStringList texts(const char* name) const
    {
        QStringList out;
        for (const QVariant& item : list(name))
            out.append(item.toString());
        return out;
    }

private:
    // Returns a reference without copying, either into _args or to the static null, so a missing
    // key looks the same as a null one to the readers above. Both branches of the conditional have
    // to stay const lvalues of Json; otherwise it would make a temporary and the reference would
    // dangle.
    const Json& get(const char* name) const
    {
        static const Json null;
        const auto found = _args.find(name);
        return found == _args.end() ? null : *found;
    }
    // fail("port", "an integer") reads: "port" must be an integer. Being noreturn, it lets the
    // readers go straight on to the valid case. It is thrown inside a wrapper's coroutine and
    // reaches settle(), which has no handler for it.
    [[noreturn]] static void fail(const char* name, const char* expected)
    {
        throw UsageError(QStringLiteral("\"%1\" must be %2").arg(QLatin1String(name), QLatin1String(expected)));
    }

    // Held by value: the references from get() point in here, and the wrapper's coroutine keeps
    // its own WrapperArgs for as long as it runs.
    Json _args;
};

// RESULT calls toJson on whatever a wrapper returns, and overload resolution picks the form. A
// wrapper with a new return type needs an overload here, or a toJson() member for the template
// below.
Json toJson(bool value)
{
    return value;
}
Json toJson(const QString& value)
{
    return value;
}
// No value prints as null and an empty text as "", so the two stay apart in the output.
Json toJson(const std::optional<QString>& value)
{
    return value ? Json(*value) : Json();
}
Json toJson(const QStringList& values)
{
    return values;
}
// The enum's number is used as an index into its names, so the list from enumNames must follow the
// order of the enum's values.
Json toJson(VpnState state)
{
    return enumNames(state).at(int(state));
}
// QMap is walked in ascending key order and ordered_json keeps the order of insertion, so the same
// map always prints the same line.
Json toJson(const QMap<QString, QString>& map)
{
    auto object = Json::object();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object[it.key().toStdString()] = it.value();
    return object;
}
// An empty list prints as [], not as null.
Json toJson(const QList<InstalledApp>& apps)
{
    auto list = Json::array();
    for (const auto& app : apps)
        list.push_back(app.toJson());
    return list;
}
Json toJson(const std::optional<InstalledApp>& app)
{
    return app ? app->toJson() : Json();
}
// Takes the record types that know their own JSON form. The constraint keeps other types out, and
// where an overload above matches equally well, that one wins because it is not a template.
template <typename Record>
requires requires(const Record& r)
{
    r.toJson();
}
Json toJson(const Record& record)
{
    return record.toJson();
}

// One row of the table. The name is matched exactly, case included. The arguments text serves the
// help listing only and is not compared with what the call reads, so both have to be changed
// together.
struct Wrapper {
    QString name;
    QString arguments; // the keys of ARGS-JSON it reads
    // The arguments are passed by value because the call is a coroutine: its parameters are moved
    // into its frame and remain valid while it is suspended. The channel is a reference and must
    // outlive the call.
    std::function<QCoro::Task<Json>(VpnPlatformChannel&, WrapperArgs)> call;
};

// Builds the call for a wrapper with a result. The expression is pasted after "c." and may read
// its arguments from "a", so those reads happen inside the coroutine and a badly typed argument
// surfaces when the task is awaited. Many wrappers take no arguments, hence the maybe_unused.
#define RESULT(expr)                                                                                                   \
    [](VpnPlatformChannel& c, [[maybe_unused]] WrapperArgs a) -> QCoro::Task<Json> {                                   \
        auto task = c.expr;                                                                                            \
        co_return toJson(co_await std::move(task));                                                                    \
    }
// The same for a wrapper without a result: it waits for the end of the call, so failures still
// come through, and then gives a null Json.
#define DONE(expr)                                                                                                     \
    [](VpnPlatformChannel& c, [[maybe_unused]] WrapperArgs a) -> QCoro::Task<Json> {                                   \
        auto task = c.expr;                                                                                            \
        co_await std::move(task);                                                                                      \
        co_return Json();                                                                                              \
    }
// A whole table row. The printed name is made from the method's own name, so
// OVERLAY(setFloatingOverlay) is found as "setFloatingOverlay" and calls c.setFloatingOverlay. A
// missing "accounts" counts as 1.
#define OVERLAY(name)                                                                                                  \
    {                                                                                                                  \
#name, "enabled, targets, accounts",                                                                           \
            DONE(name(a.flag("enabled"), a.list("targets"), a.integer("accounts", 1)))                                 \
    }
// As OVERLAY, with a fourth argument "hint" that is an empty text when absent.
#define HINTED_OVERLAY(name)                                                                                           \
    {                                                                                                                  \
#name, "enabled, targets, accounts, hint",                                                                     \
            DONE(name(a.flag("enabled"), a.list("targets"), a.integer("accounts", 1), a.text("hint")))                 \
    }

// The table is built on the first call and the same vector is returned afterwards.
// vpnChannelCommand depends on that: it compares iterators from separate calls and keeps one while
// the call runs. The rows' order is the order of the help listing.
const std::vector<Wrapper>& wrappers()
{
    static const std::vector<Wrapper> table{
        {"prepare", "", RESULT(prepare())},
        {"startVpn", "config, splitMode, splitPackages, dnsServers, engine, ownerSlot, homeLanProbe",
         DONE(startVpn({.config = a.text("config"),
                        .splitMode = a.text("splitMode", QStringLiteral("none")),
                        .splitPackages = a.texts("splitPackages"),
                        .dnsServers = a.texts("dnsServers"),
                        .engine = a.text("engine"),
                        .ownerSlot = a.text("ownerSlot"),
                        .homeLanProbe = a.text("homeLanProbe")}))},
        {"stopVpn", "", DONE(stopVpn())},
        {"getStatus", "", RESULT(getStatus())},
        {"getBootVpn", "", RESULT(getBootVpn())},
        {"setBootVpn", "enabled", DONE(setBootVpn(a.flag("enabled")))},
        {"getLogs", "", RESULT(getLogs())},
        {"clearLogs", "", DONE(clearLogs())},
        {"isUserStopped", "", RESULT(isUserStopped())},
        {"getNetworkKey", "", RESULT(getNetworkKey())},
        {"appLog", "tag, msg", DONE(appLog(a.text("tag"), a.text("msg")))},
        {"headlessEngineAlive", "", RESULT(headlessEngineAlive())},
        {"startSelfServer", "config, port", DONE(startSelfServer(a.text("config"), a.integer("port")))},
        {"startSelfServerWg", "config, port, lan, wgnet, allowLan",
         DONE(startSelfServerWg(a.text("config"), a.integer("port"), a.text("lan"), a.text("wgnet"),
                                a.flag("allowLan")))},
        {"stopSelfServer", "", DONE(stopSelfServer())},
        {"stopSelfServerWg", "", DONE(stopSelfServerWg())},
        {"selfServerStatus", "", RESULT(selfServerStatus())},
        {"selfServerWgStatus", "", RESULT(selfServerWgStatus())},
        {"selfServerGenKeys", "", RESULT(selfServerGenKeys())},
        {"selfServerWgGenKeys", "", RESULT(selfServerWgGenKeys())},
        OVERLAY(setFloatingOverlay),
        OVERLAY(setFolderLauncherOverlay),
        HINTED_OVERLAY(setScreenshotOverlay),
        HINTED_OVERLAY(setPhotoOverlay),
        HINTED_OVERLAY(setNotesOverlay),
        HINTED_OVERLAY(setVoiceOverlay),
        HINTED_OVERLAY(setTextNoteOverlay),
        {"refreshRemoteFloatingOverlay", "", DONE(refreshRemoteFloatingOverlay())},
        {"setTallowickTray", "enabled, slots, accounts, vpnStatus",
         DONE(setTallowickTray(a.flag("enabled"), a.list("slots"), a.integer("accounts", 1),
                               a.optionalText("vpnStatus")))},
        {"setVoiceRecording", "clientId, recording", DONE(setVoiceRecording(a.text("clientId"), a.flag("recording")))},
        {"moveToBackground", "", DONE(moveToBackground())},
        {"returnToPreviousApp", "", DONE(returnToPreviousApp())},
        {"showNativeToast", "message", DONE(showNativeToast(a.text("message")))},
        {"notifySystemMessage", "text", DONE(notifySystemMessage(a.text("text")))},
        {"getSystemUserName", "", RESULT(getSystemUserName())},
        {"deviceFingerprint", "", RESULT(deviceFingerprint())},
        {"appVersion", "", RESULT(appVersion())},
        {"oemInfo", "", RESULT(oemInfo())},
        {"isTv", "", RESULT(isTv())},
        {"isIgnoringBatteryOptimizations", "", RESULT(isIgnoringBatteryOptimizations())},
        {"requestIgnoreBatteryOptimizations", "", DONE(requestIgnoreBatteryOptimizations())},
        {"openDevSettings", "", DONE(openDevSettings())},
        {"openAppDetailsSettings", "", DONE(openAppDetailsSettings())},
        {"openAutostartSettings", "", DONE(openAutostartSettings())},
        {"stopMockLocation", "", DONE(stopMockLocation())},
        {"isMockRunning", "", RESULT(isMockRunning())},
        {"isMockLocationAvailable", "", RESULT(isMockLocationAvailable())},
        {"startMockLocation", "lat, lng, name",
         RESULT(startMockLocation(a.number("lat"), a.number("lng"), a.text("name")))},
        {"setShowNotification", "value", DONE(setShowNotification(a.flag("value")))},
        {"setLaunchOnBoot", "value", DONE(setLaunchOnBoot(a.flag("value")))},
        {"setLaunchMinimized", "value", DONE(setLaunchMinimized(a.flag("value")))},
        {"scheduleAutoUpdate", "enabled", DONE(scheduleAutoUpdate(a.flag("enabled")))},
        {"setBetaChannel", "beta", DONE(setBetaChannel(a.flag("beta")))},
        {"downloadAndInstall", "url, version, size, sha",
         RESULT(downloadAndInstall(a.text("url"), a.text("version"), a.integer("size"), a.optionalText("sha")))},
        {"getUpdateState", "", RESULT(getUpdateState())},
        {"openDownloadedInstaller", "", RESULT(openDownloadedInstaller())},
        {"getInstalledApps", "includeSystem", RESULT(getInstalledApps(a.flag("includeSystem")))},
        {"pickAppFromDisk", "", RESULT(pickAppFromDisk())},
        {"getAppIcon", "packageName", RESULT(getAppIcon(a.text("packageName")))},
        {"consumePendingSharedItems", "", RESULT(consumePendingSharedItems())},
        {"consumeOverlayOpenedApp", "", RESULT(consumeOverlayOpenedApp())},
        {"consumePendingOverlayAction", "", RESULT(consumePendingOverlayAction())},
    };
    return table;
}

#undef RESULT
#undef DONE
#undef OVERLAY
#undef HINTED_OVERLAY

// An exception_ptr can only be examined by throwing it again, so the handlers here recover the
// type. They must cover the same three types that settle() stores; any other would leave this
// function as an exception. The pointer must not be null, which the caller checks first.
Json failureJson(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const PlatformException& error) {
        return Json{{"error", "PlatformException"},
                    {"code", error.code()},
                    {"message", error.message()},
                    {"details", variantToJson(error.details())}};
    } catch (const MissingPluginException& error) {
        return Json{{"error", "MissingPluginException"}, {"method", error.method()}};
    } catch (const PlatformReplyError& error) {
        return Json{{"error", "PlatformReplyError"}, {"message", error.message()}};
    }
}

struct Outcome {
    // Null both for a wrapper without a result and after a failure, so failure has to be tested
    // before this is printed.
    Json result;
    // A failure the wrapper passed on; any other error ends the command.
    std::exception_ptr failure;
};

// Keeps the failure as an exception_ptr, which preserves its type and fields for failureJson after
// the handler has ended. The task is taken by value, so this coroutine owns it until it is done.
QCoro::Task<Outcome> settle(QCoro::Task<Json> call)
{
    Outcome outcome;
    try {
        outcome.result = co_await std::move(call);
    } catch (const PlatformException&) {
        outcome.failure = std::current_exception();
    } catch (const MissingPluginException&) {
        outcome.failure = std::current_exception();
    } catch (const PlatformReplyError&) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

// A wrapper with arguments is listed as "setBootVpn  {enabled}", one without as just "stopVpn".
void printWrappers(DevtoolContext& ctx)
{
    ctx.out() << kSyntax.usage() << "\nwrappers (and the keys of ARGS-JSON they read):\n";
    for (const Wrapper& wrapper : wrappers())
        ctx.out() << "  " << wrapper.name << (wrapper.arguments.isEmpty() ? "" : "  {") << wrapper.arguments
                  << (wrapper.arguments.isEmpty() ? "" : "}") << "\n";
}

// Refuses bad input before the messenger and the runner exist: first the word count, then the
// wrapper's name, then the script, then the arguments. Only the types of single arguments are left
// to be checked during the call.
int vpnChannelCommand(DevtoolContext& ctx, const QStringList& words)
{
    const Args parsed = Args::parse(words, kOptions, Args::Order::optionsFirst);
    const QStringList& rest = parsed.words();
    // One or two words may remain, the wrapper and its JSON, so the JSON has to arrive as a single
    // word.
    if (!parsed.has("--fake-runner") || rest.isEmpty() || rest.size() > 2)
        throw UsageError(kSyntax.usageText() + QStringLiteral("  (vpn-channel --help lists them)"));
    const auto found = std::find_if(wrappers().begin(), wrappers().end(),
                                    [&](const Wrapper& wrapper) { return wrapper.name == rest[0]; });
    if (found == wrappers().end())
        throw UsageError(QStringLiteral("unknown wrapper %1 (vpn-channel --help lists them)").arg(rest[0]));
    const QString scriptFile = parsed.value("--fake-runner");
    // With exceptions switched off, the parser returns a discarded value for malformed text, which
    // becomes a usage error that names the file.
    const Json script = Json::parse(ctx.readInput(scriptFile).toStdString(), nullptr, false);
    if (script.is_discarded())
        throw UsageError(QStringLiteral("%1 is not JSON").arg(scriptFile));
    // A discarded value is not an object either, so the one test below refuses both malformed JSON
    // and valid JSON of another kind, such as [1].
    const Json args = rest.size() == 2 ? Json::parse(rest[1].toStdString(), nullptr, false) : Json::object();
    if (!args.is_object())
        throw UsageError("ARGS-JSON must be a JSON object");

    // Declared before the runner and the channel, which are given its two ends, so it is destroyed
    // after both.
    InProcessMessenger messenger;
    test::FakeRunner runner(messenger.platformEnd());
    // The script has to be in place before the call below asks for an answer.
    runner.load(script);
    VpnPlatformChannel channel(messenger.appEnd());
    const Outcome outcome = ctx.wait(settle(found->call(channel, WrapperArgs(args))));
    if (outcome.failure) {
        ctx.err() << QString::fromStdString(failureJson(outcome.failure).dump()) << "\n";
        return 1;
    }
    ctx.out() << QString::fromStdString(outcome.result.dump()) << "\n";
    return 0;
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kSyntax, vpnChannelCommand, printWrappers);

} // namespace orbvane::devtool::vpn_channel_command
