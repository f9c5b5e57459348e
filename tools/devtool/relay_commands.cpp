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
#include "runner/quit_signals.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/devtool_error.h"

#include <QEventLoop>

#include <csignal>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace orbvane::devtool {
namespace {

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
    QStringList positional;
};

RelayOptions parseOptions(DevtoolContext& ctx, const QStringList& args)
{
    RelayOptions options;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == "--share" || arg == "--readonly" || arg == "--sync-off") {
            (arg == "--share" ? options.share : arg == "--readonly" ? options.readOnly : options.syncOff) = true;
            continue;
        }
        if (!arg.startsWith("--")) {
            options.positional.append(arg);
            continue;
        }
        if (i + 1 >= args.size())
            throw UsageError(QStringLiteral("%1 needs a value").arg(arg).toStdString());
        const QString value = args[++i];
        if (arg == "--relay")
            options.relays += value.split(',', Qt::SkipEmptyParts);
        else if (arg == "--preferred")
            options.preferred = value;
        else if (arg == "--token")
            options.token = value;
        else if (arg == "--device")
            options.device = value;
        else if (arg == "--port")
            options.port = value.toInt();
        else if (arg == "--name")
            options.name = value;
        else if (arg == "--lang")
            options.lang = value;
        else if (arg == "--identity")
            options.identity = value;
        else if (arg == "--base")
            options.base = value;
        else if (arg == "--user")
            options.user = value;
        else if (arg == "--pass")
            options.pass = value;
        else if (arg == "--ca")
            ctx.trustCaFile(value);
        else
            throw UsageError(QStringLiteral("unknown option %1").arg(arg).toStdString());
    }
    return options;
}

void printLine(DevtoolContext& ctx, const nlohmann::json& line)
{
    ctx.out() << QString::fromStdString(line.dump()) << "\n";
    ctx.out().flush();
}

void waitForSignal()
{
    QEventLoop loop;
    QuitSignals stop([&loop](int) { loop.quit(); });
    loop.exec();
}

int runAgent(DevtoolContext& ctx, const RelayOptions& options)
{
    if (options.token.isEmpty() || options.port <= 0 || (options.device.isEmpty() && !options.share))
        throw UsageError("relay agent needs --token, --device and --port");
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
    SystemClock clock;
    QtTimerSource timers;
    FdExhaustion fdExhaustion;
    HttpClient http;
    RemoteAccessAgent agent(std::move(config), RemoteAccessAgent::Services{clock, timers, fdExhaustion, http});
    agent.start();
    waitForSignal();
    ctx.wait(agent.stop());
    printLine(ctx, {{"event", "stopped"}});
    return 0;
}

int relayCommand(DevtoolContext& ctx, const QStringList& args)
{
    if (args.isEmpty())
        throw UsageError("relay needs agent, health, probe or wake");
    const QString action = args.first();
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
        return ms < RemoteAccessAgent::kRelayDown ? 0 : 1;
    }
    if (options.relays.size() != 1 || options.token.isEmpty() || options.device.isEmpty())
        throw UsageError(QStringLiteral("relay %1 needs --relay H --token T --device KEY").arg(action).toStdString());
    HttpClient client;
    FdExhaustion fdExhaustion;
    if (action == "probe") {
        const auto seen = ctx.wait(
            RemoteAccessAgent::probeRelay(client, options.relays.first(), options.token, options.device, fdExhaustion));
        printLine(ctx, {{"addressable", seen ? nlohmann::json(*seen) : nlohmann::json(nullptr)}});
        return 0;
    }
    if (action == "wake") {
        const QUrl url = RemoteAccessAgent::wakeUrl(options.relays.first(), options.token, options.device);
        ctx.wait(RemoteAccessAgent::fireAndForgetPost(client, url, fdExhaustion));
        printLine(ctx, {{"posted", url.toString().toStdString()}});
        return 0;
    }
    throw UsageError(QStringLiteral("unknown relay action %1").arg(action).toStdString());
}

} // namespace

ORBVANE_DEVTOOL_COMMAND("relay",
                        "relay agent --relay H:P... [--preferred H] --token T --device KEY --port N [--name S] "
                        "[--lang ru|en] [--identity ID] [--share --base SUB --user U --pass P] [--readonly] "
                        "[--sync-off] [--ca FILE] | relay health HOST | relay probe|wake --relay H --token T "
                        "--device KEY (each with [--ca FILE])",
                        relayCommand);

} // namespace orbvane::devtool
