// p2p node --relay H:P --token T --device KEY --port N [--peer KEY] [--ice-local ADDR]... [--relay-only]
//          [--ca FILE]
// One device's peer links over a relay agent, serving peers from the file
// server on 127.0.0.1:N. With --peer it asks for a bridge to that device
// every 2 s until one stands. The ICE addresses are the --ice-local ones,
// else the preference file's setting (with --prefs), else automatic.
// JSON lines on stdout: {"event":"bridge","peer":P,"authority":A|null}
// after each ask, and {"event":"state","available":B,"peers":[{"device",
// "authority","busy","cooldownUntil"}]} whenever the state changed, until
// SIGTERM or SIGINT. The "[p2p] ..." log lines go to stderr.
#include "core/diagnostics/error_reporter.h"
#include "core/net/http_client.h"
#include "core/p2p/p2p_session_manager.h"
#include "core/relay/remote_access_agent.h"
#include "core/storage/preference_keys.h"
#include "core/storage/preference_store.h"
#include "core/util/qt_timer_source.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/devtool_error.h"
#include "tools/devtool/until_stopped.h"

#include <QLoggingCategory>

#include <nlohmann/json.hpp>

namespace orbvane::devtool::p2p_command {
namespace {

struct NodeOptions {
    QString relay;
    QString token;
    QString device;
    // Kept as an int so parseOptions can refuse an out-of-range value before Node narrows it to
    // quint16, where 70000 would wrap to 4464.
    int port = 0;
    QString peer;
    QStringList iceLocal;
    bool relayOnly = false;
};

const ArgTable kNodeOptions{
    {"--relay", ArgKind::value, "H:P", true},  {"--token", ArgKind::value, "T", true},
    {"--device", ArgKind::value, "KEY", true}, {"--port", ArgKind::value, "N", true},
    {"--peer", ArgKind::value, "KEY"},         {"--ice-local", ArgKind::list, "ADDR"},
    {"--relay-only", ArgKind::flag},           {"--ca", ArgKind::value, "FILE"},
};
// Must stay below kNodeOptions: globals of one source file are initialised in order of definition,
// and the usage text is built from that table.
const CommandSyntax kSyntax{"p2p",
                            {"node " + Args::usage(kNodeOptions)},
                            "one device's peer links over a relay agent; JSON lines of its state until SIGTERM or "
                            "SIGINT"};

NodeOptions parseOptions(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kNodeOptions);
    if (!args.words().isEmpty())
        throw UsageError(QStringLiteral("unknown option %1").arg(args.words().first()).toStdString());
    NodeOptions options;
    options.relay = args.value("--relay");
    options.token = args.value("--token");
    options.device = args.value("--device");
    // toInt gives 0 for text that is not a number, so the port <= 0 check below also catches words
    // such as "abc".
    options.port = args.value("--port").toInt();
    options.peer = args.value("--peer");
    options.iceLocal = args.list("--ice-local");
    options.relayOnly = args.flag("--relay-only");
    if (const auto ca = args.optional("--ca"))
        ctx.trustCaFile(*ca);
    if (options.relay.isEmpty() || options.token.isEmpty() || options.device.isEmpty() || options.port <= 0 ||
        options.port > 65535)
        throw UsageError("p2p node needs --relay, --token, --device and --port");
    return options;
}

// The flush after each line lets a reader on a pipe see an event when it happens, not when the
// buffer fills.
void printLine(DevtoolContext& ctx, const nlohmann::ordered_json& line)
{
    ctx.out() << QString::fromStdString(line.dump()) << "\n";
    ctx.out().flush();
}

nlohmann::ordered_json optionalText(const std::optional<QString>& text)
{
    return text ? nlohmann::ordered_json(text->toStdString()) : nlohmann::ordered_json(nullptr);
}

// printState compares this object with the previous one, so adding a field that changes by itself,
// such as the current time, would print a line on every tick.
nlohmann::ordered_json stateLine(const P2pSessionManager& manager)
{
    auto peers = nlohmann::ordered_json::array();
    for (const auto& peer : manager.peers())
        peers.push_back(
            {{"device", peer.device.toStdString()},
             {"authority", optionalText(peer.authority)},
             {"busy", peer.busy},
             {"cooldownUntil", peer.cooldownUntil ? nlohmann::ordered_json(*peer.cooldownUntil) : nullptr}});
    return {{"event", "state"}, {"available", manager.available()}, {"peers", peers}};
}

// The slot side of the manager: signals go through the relay agent.
class AgentHost : public P2pHost {
public:
    explicit AgentHost(quint16 port) : _port(port) {}
    // Set after construction because the objects form a ring: the manager needs this host, the
    // agent's callback needs the manager, and the host sends through the agent. Until then
    // sendP2pSignal returns false.
    void setAgent(RemoteAccessAgent* agent) { _agent = agent; }

    bool sendP2pSignal(const QVariantMap& signal) override { return _agent && _agent->sendP2pSignal(signal); }
    quint16 localServerPort() const override { return _port; }
    // Nothing is kept here, since ask() prints the authority that ensureBridge returns.
    void noteBridgeEndpoint(const QString&, const QString&) override {}

private:
    quint16 _port;
    RemoteAccessAgent* _agent = nullptr;
};

// Ties one manager to one relay agent: incoming signals go from the agent's callback to the
// manager, and outgoing ones from the manager through _host to the agent. The callbacks capture
// this, so a Node must stay at one address.
class Node {
public:
    // Initialisers run in the order the members are declared, so _options is already filled when
    // _host and _manager read from it, although the parameter was moved from.
    Node(DevtoolContext& ctx, NodeOptions options, QStringList iceLocal)
        : _ctx(ctx), _options(std::move(options)), _host(static_cast<quint16>(_options.port)),
          _manager(_options.device, P2pSessionManager::Services{_clock, _timers, _host, _http},
                   WebRtcSession::Options{.localAddresses = std::move(iceLocal), .relayOnly = _options.relayOnly})
    {
        RemoteAccessAgentConfig config{
            .deviceKey = _options.device,
            .boundPort = static_cast<quint16>(_options.port),
            .relays = {_options.relay},
            .token = _options.token,
        };
        // The callback cannot await, so the task of onSignal runs detached.
        config.onP2pSignal = [this](const QVariantMap& signal) {
            ErrorReporter::runDetached(_manager.onSignal(signal));
        };
        config.onConnected = [this] { printLine(_ctx, {{"event", "connected"}}); };
        _agent = std::make_unique<RemoteAccessAgent>(
            std::move(config), RemoteAccessAgent::Services{_clock, _timers, _fdExhaustion, _http});
        _host.setAgent(_agent.get());
    }

    void start()
    {
        _agent->start();
        _tick = _timers.periodic(2000, [this] { tick(); });
    }

    // The timer goes first so that no tick starts a new ask during shutdown. The manager stops
    // while the agent still exists to carry its signals, and the final printState reports what is
    // left.
    void stop()
    {
        _tick.reset();
        _ctx.wait(_manager.stopAll());
        _ctx.wait(_agent->stop());
        printState();
    }

private:
    void tick()
    {
        // At most one ask runs at a time, and none starts before the relay connection is up. A
        // failed ask leaves _bridged false, so a later tick tries again; the first authority ends
        // the asking.
        if (!_options.peer.isEmpty() && !_asking && !_bridged && _agent->isConnected())
            ErrorReporter::runDetached(ask());
        printState();
    }

    QCoro::Task<void> ask()
    {
        // Set before the first suspension, because ticks go on while the ask is pending.
        _asking = true;
        auto asking = _manager.ensureBridge(_options.peer);
        const std::optional<QString> authority = co_await asking;
        _asking = false;
        _bridged = authority.has_value();
        printLine(_ctx,
                  {{"event", "bridge"}, {"peer", _options.peer.toStdString()}, {"authority", optionalText(authority)}});
        printState();
    }

    void printState()
    {
        const nlohmann::ordered_json line = stateLine(_manager);
        // _lastState starts as JSON null, which no state line equals, so the first call prints
        // even with no peers.
        if (line == _lastState)
            return;
        _lastState = line;
        printLine(_ctx, line);
    }

    DevtoolContext& _ctx;
    NodeOptions _options;
    // The clock, timers, HTTP client and host are declared before _manager because its constructor
    // takes them. Destruction runs in reverse, so _tick and _agent, whose callbacks reach into
    // this object, go before the manager.
    SystemClock _clock;
    QtTimerSource _timers;
    FdExhaustion _fdExhaustion;
    HttpClient _http;
    AgentHost _host;
    P2pSessionManager _manager;
    std::unique_ptr<RemoteAccessAgent> _agent;
    std::unique_ptr<TimerHandle> _tick;
    bool _asking = false;
    bool _bridged = false;
    nlohmann::ordered_json _lastState;
};

int p2pCommand(DevtoolContext& ctx, const QStringList& args)
{
    if (args.value(0) != "node")
        throw UsageError(kSyntax.usage().toStdString());
    NodeOptions options = parseOptions(ctx, args.mid(1));
    // Addresses from the command line win outright; the preference is read only when none were
    // given and --prefs named a file. An empty list is passed on when neither supplies any.
    QStringList iceLocal = options.iceLocal;
    if (iceLocal.isEmpty() && !ctx.prefsPath.isEmpty())
        iceLocal = ctx.prefs().value(prefkeys::kP2pIceLocalAddresses);
    QLoggingCategory::setFilterRules(QStringLiteral("orbvane.relay.debug=true"));

    UntilStopped loop;
    Node node(ctx, std::move(options), std::move(iceLocal));
    node.start();
    loop.run();
    // Runs while Node is still whole, since stopping waits on tasks of both the manager and the
    // agent.
    node.stop();
    return 0;
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kSyntax, p2pCommand);

} // namespace orbvane::devtool::p2p_command
