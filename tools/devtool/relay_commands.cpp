// relay agent --relay H:P... [--preferred H] --token T --device KEY --port N [--name S]
//             [--lang ru|en] [--identity ID] [--share --base SUB --user U --pass P]
//             [--readonly] [--sync-off] [--ca FILE]
// relay health HOST [--ca FILE]
// relay probe --relay H --token T --device KEY [--ca FILE]
// relay wake --relay H --token T --device KEY [--ca FILE]
// JSON lines on stdout; "agent" prints its events until SIGTERM or SIGINT.
#include "core/net/http_client.h"
#include "core/relay/remote_access_agent.h"
#include "core/util/qt_timer_source.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/devtool_error.h"
#include "tools/devtool/until_stopped.h"

#include <nlohmann/json.hpp>

namespace orbvane::devtool::relay_commands {
namespace {

// The parsed options in one plain form for all actions. Texts that were not given are left empty,
// and each action checks for itself what it needs.
struct RelayOptions {
    QStringList relays;
    QString preferred;
    QString token;
    QString device;
    int port = 0;
    QString name;
    QString lang;
    QString identity;
    bool share = false;
    QString base;
    QString user;
    QString pass;
    bool readOnly = false;
    bool syncOff = false;
    // The words that are not options; health takes its HOST from here.
    QStringList positional;
};

// The one table that is used for parsing, whatever the action, so an option meant for any action
// has to be listed here.
const ArgTable kAgentOptions{
    {"--relay", ArgKind::list, "H:P", true},
    {"--preferred", ArgKind::value, "H"},
    {"--token", ArgKind::value, "T", true},
    {"--device", ArgKind::value, "KEY", true},
    {"--port", ArgKind::value, "N", true},
    {"--name", ArgKind::value, "S"},
    {"--lang", ArgKind::value, "ru|en"},
    {"--identity", ArgKind::value, "ID"},
    {"--share", ArgKind::flag},
    {"--base", ArgKind::value, "SUB"},
    {"--user", ArgKind::value, "U"},
    {"--pass", ArgKind::value, "P"},
    {"--readonly", ArgKind::flag},
    {"--sync-off", ArgKind::flag},
    {"--ca", ArgKind::value, "FILE"},
};
// This table and the next feed only the usage text. An option added to one of them alone would be
// shown but not parsed.
const ArgTable kHealthOptions{{"--ca", ArgKind::value, "FILE"}};
const ArgTable kRelayCallOptions{
    {"--relay", ArgKind::value, "H", true},
    {"--token", ArgKind::value, "T", true},
    {"--device", ArgKind::value, "KEY", true},
    {"--ca", ArgKind::value, "FILE"},
};
const CommandSyntax kSyntax{"relay",
                            {"agent " + Args::usage(kAgentOptions), "health HOST " + Args::usage(kHealthOptions),
                             "probe " + Args::usage(kRelayCallOptions), "wake " + Args::usage(kRelayCallOptions)},
                            "JSON lines on stdout; agent prints its events until SIGTERM or SIGINT (--share serves a "
                            "folder share: --base, --user and --pass apply to it alone)"};

// Every action reads the agent's options (the others are a subset of
// them), as it always has.
RelayOptions parseOptions(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kAgentOptions);
    RelayOptions options;
    // --relay may be repeated and may hold several relays: "--relay a:1,b:2 --relay c:3" gives
    // three entries in that order.
    for (const QString& value : args.list("--relay"))
        options.relays += value.split(',', Qt::SkipEmptyParts);
    options.preferred = args.value("--preferred");
    options.token = args.value("--token");
    options.device = args.value("--device");
    // Text that is no number becomes 0, which runAgent() refuses along with a missing port.
    options.port = args.value("--port").toInt();
    options.name = args.value("--name");
    options.lang = args.value("--lang");
    options.identity = args.value("--identity");
    options.share = args.flag("--share");
    options.base = args.value("--base");
    options.user = args.value("--user");
    options.pass = args.value("--pass");
    options.readOnly = args.flag("--readonly");
    options.syncOff = args.flag("--sync-off");
    options.positional = args.words();
    // Parsing has this one side effect: the CA file is handed to the context here, before any
    // action creates its HttpClient.
    if (const auto ca = args.optional("--ca"))
        ctx.trustCaFile(*ca);
    return options;
}

// Flushes after each line so that a reader on a pipe sees an event when it happens. The plain json
// type sorts its keys, so "delayMs" is printed before "event" whatever order the caller wrote them
// in.
void printLine(DevtoolContext& ctx, const nlohmann::json& line)
{
    ctx.out() << QString::fromStdString(line.dump()) << "\n";
    ctx.out().flush();
}

int runAgent(DevtoolContext& ctx, const RelayOptions& options)
{
    // --device may be left out with --share, since the key is then the fixed word "folder" and a
    // given --device is not used.
    if (options.token.isEmpty() || options.port <= 0 || (options.device.isEmpty() && !options.share))
        throw UsageError("relay agent needs --token, --device and --port");
    // The user, password and base folder are passed on only for a share; without --share they are
    // dropped without an error. --readonly and --sync-off apply either way.
    RemoteAccessAgentConfig config{
        .deviceKey = options.share ? QStringLiteral("folder") : options.device,
        .deviceName = options.name,
        .language = options.lang,
        .boundPort = static_cast<quint16>(options.port),
        .preferredRelay = options.preferred,
        .relays = options.relays,
        .slotIdentity = options.identity,
        .token = options.token,
        .authUser = options.share ? options.user : QString(),
        .authPass = options.share ? options.pass : QString(),
        .baseSubpath = options.share ? options.base : QString(),
        .readOnly = options.readOnly,
        .share = options.share,
        .syncEnabled = !options.syncOff,
    };
    // The callbacks print one line per event. They must all be set before config is moved into the
    // agent, and they refer to ctx, which outlives this function's agent.
    config.onRelay = [&ctx](const QString& relay) {
        printLine(ctx, {{"event", "relay"}, {"relay", relay.toStdString()}});
    };
    config.onConnected = [&ctx] { printLine(ctx, {{"event", "connected"}}); };
    config.onRetryScheduled = [&ctx](qint64 ms) { printLine(ctx, {{"event", "retry"}, {"delayMs", ms}}); };
    config.onWake = [&ctx](const QString& from) { printLine(ctx, {{"event", "wake"}, {"from", from.toStdString()}}); };
    config.onRelayUnreachable = [&ctx](const QString& relay) {
        printLine(ctx, {{"event", "unreachable"}, {"relay", relay.toStdString()}});
    };
    config.onRelayReachable = [&ctx] { printLine(ctx, {{"event", "reachable"}}); };
    config.onP2pSignal = [&ctx](const QVariantMap& signal) {
        printLine(ctx, {{"event", "signal"}, {"kind", signal.value("kind").toString().toStdString()}});
    };
    // These objects are made before the agent because it is handed them as its services; locals
    // are destroyed in reverse order, so they are still there while the agent is torn down.
    SystemClock clock;
    QtTimerSource timers;
    FdExhaustion fdExhaustion;
    HttpClient http;
    UntilStopped loop;
    RemoteAccessAgent agent(std::move(config), RemoteAccessAgent::Services{clock, timers, fdExhaustion, http});
    agent.start();
    // Blocks here while the agent works, and its events are printed through the callbacks in the
    // meantime.
    loop.run();
    // The stop is waited for, so "stopped" is printed only once it has finished and a caller can
    // take it as the last line.
    ctx.wait(agent.stop());
    printLine(ctx, {{"event", "stopped"}});
    return 0;
}

int relayCommand(DevtoolContext& ctx, const QStringList& args)
{
    // Has to come before first(), which must not be called on an empty list.
    if (args.isEmpty())
        throw UsageError("relay needs agent, health, probe or wake");
    const QString action = args.first();
    // Parsed before the action is looked at, so a wrong option is reported ahead of an unknown
    // action.
    const RelayOptions options = parseOptions(ctx, args.mid(1));
    if (action == "agent")
        return runAgent(ctx, options);
    if (action == "health") {
        if (options.positional.size() != 1)
            throw UsageError("relay health HOST");
        const QString host = options.positional.first();
        HttpClient client;
        const qint64 ms = ctx.wait(RemoteAccessAgent::pingRelayHealth(client, host));
        printLine(ctx, {{"host", host.toStdString()}, {"ms", ms}, {"up", ms < RemoteAccessAgent::kRelayDown}});
        // The exit code repeats the "up" field: 0 for a time below kRelayDown, 1 for that value or
        // more, so a script need not read the JSON.
        return ms < RemoteAccessAgent::kRelayDown ? 0 : 1;
    }
    // Applies to every action other than agent and health, so an unknown one is named as such only
    // when these options are present. Exactly one relay is allowed: "--relay a,b" counts as two
    // and is refused.
    if (options.relays.size() != 1 || options.token.isEmpty() || options.device.isEmpty())
        throw UsageError(QStringLiteral("relay %1 needs --relay H --token T --device KEY").arg(action).toStdString());
    HttpClient client;
    FdExhaustion fdExhaustion;
    if (action == "probe") {
        const auto seen = ctx.wait(
            RemoteAccessAgent::probeRelay(client, options.relays.first(), options.token, options.device, fdExhaustion));
        // No value from the probe is printed as null, which keeps "no answer to give" apart from
        // an actual result.
        printLine(ctx, {{"addressable", seen ? nlohmann::json(*seen) : nlohmann::json(nullptr)}});
        return 0;
    }
    if (action == "wake") {
        const QUrl url = RemoteAccessAgent::wakeUrl(options.relays.first(), options.token, options.device);
        // Waited for despite its name, because client and fdExhaustion are locals that end with
        // this function. No result is looked at, so the "posted" line tells which URL was used and
        // not that the relay accepted it.
        ctx.wait(RemoteAccessAgent::fireAndForgetPost(client, url, fdExhaustion));
        printLine(ctx, {{"posted", url.toString().toStdString()}});
        return 0;
    }
    throw UsageError(QStringLiteral("unknown relay action %1").arg(action).toStdString());
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kSyntax, relayCommand);

} // namespace orbvane::devtool::relay_commands
