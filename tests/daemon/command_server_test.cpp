#include "daemon/command_server.h"
#include "daemon/framing.h"

#include "tests/daemon/support/tunnel_harness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orbvane::daemon;
using namespace orbvane::daemon::test;
using namespace std::chrono_literals;

namespace {

// A daemon in-process: tunnel with the stand-in engine, boot VPN and the
// command socket, served on a thread.
class ServerHarness {
public:
    explicit ServerHarness(PeerPolicy policy = PeerPolicy({::geteuid()}), ServerLimits limits = {},
                           TunnelTimings timings = fastTimings())
        : tunnel(timings), boot(tunnel.dir.paths(), *tunnel.tunnel, tunnel.scheduler()),
          server(tunnel.dir.paths(), *tunnel.tunnel, boot, std::move(policy), limits)
    {
        listenError = server.listen();
        serving = std::thread([this] { server.serve(); });
    }
    ~ServerHarness()
    {
        server.shutdown();
        serving.join();
    }
    std::unique_ptr<Client> connect() const { return std::make_unique<Client>(tunnel.dir.paths().socketPath()); }

    TunnelHarness tunnel;
    BootVpn boot;
    CommandServer server;
    std::string listenError;
    std::thread serving;
};

std::string header(std::uint32_t length)
{
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &length, 4);
    return bytes;
}

} // namespace

TEST(CommandServer, SocketIsPreparedOverAStaleFile)
{
    TunnelHarness probe;
    const DaemonPaths paths = probe.dir.paths();
    std::ofstream(paths.socketPath()) << "stale";
    BootVpn boot(paths, *probe.tunnel, probe.scheduler());
    CommandServer server(paths, *probe.tunnel, boot, PeerPolicy({::geteuid()}));
    ASSERT_EQ(server.listen(), "");
    EXPECT_TRUE(std::filesystem::is_socket(paths.socketPath()));
    EXPECT_EQ(fileMode(paths.socketPath()), 0666u);
}

TEST(CommandServer, ListenFailureNamesTheCall)
{
    TunnelHarness probe;
    DaemonPaths paths = probe.dir.paths();
    paths.supportDir = probe.dir.root() + "/" + std::string(120, 'n');
    BootVpn boot(paths, *probe.tunnel, probe.scheduler());
    CommandServer server(paths, *probe.tunnel, boot, PeerPolicy({::geteuid()}));
    EXPECT_EQ(server.listen().rfind("bind() failed errno=", 0), 0u);
}

TEST(CommandServer, Replies)
{
    ServerHarness h;
    ASSERT_EQ(h.listenError, "");
    auto client = h.connect();
    ASSERT_TRUE(client->connected());
    struct Case {
        std::string request;
        std::string reply;
    };
    const Case cases[] = {
        {"STATUS", "OK\ndisconnected"},
        {"status", "OK\ndisconnected"},
        {"HELLO", "ERR\nunknown command"},
        {"STATUS", "OK\ndisconnected"}, // still usable after an unknown word
        {"BOOTVPNGET", "OK\n0\n"},
        {"bootvpnget", "OK\n0\n"},
        {"BOOTVPNGETX", "ERR\nunknown command"},
        {"BOOTVPNSET\n1", "ERR\nconnect_before_enabling_boot_vpn"},
        {"BOOTVPNSET\n1\n", "ERR\ninvalid_boot_option"},
        {"BOOTVPNSET", "ERR\ninvalid_boot_option"},
        {"BOOTVPNSET\nyes", "ERR\ninvalid_boot_option"},
        {"BOOTVPNSET\n0", "OK\n"},
        {"STARTX\nCONFIG=1\na", "ERR\ninvalid_boot_profile"},
        {"START\nCONFIG=2\na", "ERR\ninvalid_boot_profile"},
        {"\n\nSTOP", "OK\n"},
        {"CLEARLOGS", "OK\n"},
        {"GETLOGS", "OK\n"},
        // no Xray engine installed: an empty version
        {"XRAYVERSION", "OK\n"},
        // the own servers and key generation are not here
        {"WGSTART\nPORT=1\nCONFIG=1\na", "ERR\nunknown command"},
        {"WGSTOP", "ERR\nunknown command"},
        {"WGSTATUS", "ERR\nunknown command"},
        {"wgkeys", "ERR\nunknown command"},
        {"SRVSTART\nPORT=1\nCONFIG=1\na", "ERR\nunknown command"},
        {"SRVSTOP", "ERR\nunknown command"},
        {"SRVSTATUS", "ERR\nunknown command"},
        {"GENKEYS", "ERR\nunknown command"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(client->request(c.request), c.reply) << '"' << c.request << '"';
}

TEST(CommandServer, XrayVersionIsTheEnginesFirstLine)
{
    ServerHarness h;
    std::filesystem::copy_file(standInEnginePath(), h.tunnel.dir.paths().binDir() + "/xray");
    auto client = h.connect();
    EXPECT_EQ(client->request("xrayversion"), "OK\nStandin 0.0.1 (stand-in engine)");
}

TEST(CommandServer, BadFramesEndTheConnectionWithoutReply)
{
    ServerHarness h;
    for (const std::string& bytes : {header(0), header(50'000'001), header(6) + "STATU\xff"}) {
        auto client = h.connect();
        client->sendRaw(bytes);
        EXPECT_TRUE(client->closedByPeer());
    }
}

TEST(CommandServer, StartPushesConnectingBeforeTheReplyThenConnected)
{
    ServerHarness h;
    auto controller = h.connect();
    auto other = h.connect();
    ASSERT_EQ(other->request("STATUS"), "OK\ndisconnected"); // registered before the START
    EXPECT_EQ(controller->request(startFrame("STANDIN_PRINT=up")), "OK\n");
    EXPECT_EQ(controller->pushes(), std::deque<std::string>{"EV\nconnecting"});
    controller->pushes().clear();
    h.tunnel.passConnectedDelay();
    EXPECT_EQ(controller->nextPush(), "EV\nconnected");
    EXPECT_EQ(other->nextPush(), "EV\nconnecting");
    EXPECT_EQ(other->nextPush(), "EV\nconnected");
    EXPECT_EQ(controller->request("STATUS"), "OK\nconnected");

    // A killed engine gives error, then disconnected, and a log line.
    const pid_t pid = h.tunnel.enginePid();
    ::kill(pid, SIGKILL);
    h.tunnel.tickAfterEngineEnd(pid);
    EXPECT_EQ(controller->nextPush(), "EV\nerror");
    EXPECT_EQ(controller->nextPush(), "EV\ndisconnected");
    const auto logs = controller->request("GETLOGS");
    ASSERT_TRUE(logs);
    EXPECT_NE(logs->find("\n[helper] sing-box exited unexpectedly"), std::string::npos);
    EXPECT_NE(logs->find("\n[singbox] up"), std::string::npos);
    EXPECT_EQ(logs->back(), 'y'); // no line feed after the last line
}

TEST(CommandServer, StopOfEngineIgnoringSigtermReturnsAfterTheGrace)
{
    ServerHarness h(PeerPolicy({::geteuid()}), {}, TunnelTimings{});
    auto client = h.connect();
    ASSERT_EQ(client->request(startFrame("STANDIN_IGNORE_TERM")), "OK\n");
    const pid_t pid = h.tunnel.enginePid();
    auto stopper = h.connect();
    ASSERT_EQ(stopper->request("STATUS"), "OK\nconnecting");
    stopper->send("STOP");
    // The health tick is gone once the stop runs: what is pending then is
    // the SIGKILL.
    ASSERT_TRUE(eventually(
        [&] { return h.tunnel.logHas("[helper] Stop: причина=команда STOP от UI") && h.tunnel.clock.pending() == 1; }));
    h.tunnel.advance(2999ms);
    EXPECT_TRUE(h.tunnel.engineAlive(pid));
    EXPECT_EQ(stopper->next(50ms), std::nullopt);
    h.tunnel.advance(1ms);
    // The push reaches the stopper before its reply.
    EXPECT_EQ(stopper->next(), "EV\ndisconnected");
    EXPECT_EQ(stopper->next(), "OK\n");
    EXPECT_FALSE(h.tunnel.engineAlive(pid));
}

TEST(CommandServer, ControllerEndStopsTheTunnel)
{
    ServerHarness h;
    auto first = h.connect();
    auto second = h.connect();
    ASSERT_EQ(first->request(startFrame("x")), "OK\n");
    ASSERT_EQ(second->request("STATUS\nATTACH=1"), "OK\nconnecting");
    // The first is no longer the controller: its end changes nothing.
    first->close();
    std::this_thread::sleep_for(150ms);
    EXPECT_NE(h.tunnel.tunnel->currentStatus(), "disconnected");

    // Attach frames that are not exact do not take over.
    auto third = h.connect();
    ASSERT_TRUE(third->request("STATUS\nATTACH=1\n"));
    ASSERT_TRUE(third->request("status\nATTACH=1"));
    third->close();
    std::this_thread::sleep_for(150ms);
    EXPECT_NE(h.tunnel.tunnel->currentStatus(), "disconnected");

    second->close();
    EXPECT_TRUE(h.tunnel.waitForStatus("disconnected"));
    EXPECT_TRUE(h.tunnel.logHas("[helper] Stop: причина=обрыв соединения UI-контроллера"));
}

TEST(CommandServer, ControllerEndKeepsTheTunnelWhenBootVpnIsOn)
{
    ServerHarness h;
    auto client = h.connect();
    ASSERT_EQ(client->request(startFrame("x")), "OK\n");
    ASSERT_EQ(client->request("BOOTVPNSET\n1"), "OK\n");
    ASSERT_EQ(client->request("BOOTVPNGET"), "OK\n1\nslot-1");
    client->close();
    std::this_thread::sleep_for(200ms);
    EXPECT_NE(h.tunnel.tunnel->currentStatus(), "disconnected");
    EXPECT_FALSE(h.tunnel.logHas("[helper] Stop: причина=обрыв соединения UI-контроллера"));
}

TEST(CommandServer, PeersOutsideThePolicyAreClosedWithoutReply)
{
    // The daemon serves only a user we are not.
    ServerHarness h(PeerPolicy({::geteuid() + 4242}));
    auto client = h.connect();
    ASSERT_TRUE(client->connected());
    client->send("STATUS");
    EXPECT_TRUE(client->closedByPeer());
}

// A real connection from another user, where the tests may switch users.
TEST(CommandServer, ConnectionFromAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    ServerHarness h(PeerPolicy::forDaemon("/nonexistent", std::nullopt));
    ::chmod(h.tunnel.dir.root().c_str(), 0755);
    ::chmod(h.tunnel.dir.paths().supportDir.c_str(), 0755);
    const std::string socketPath = h.tunnel.dir.paths().socketPath();
    auto tryAs = [&](uid_t uid) {
        const pid_t child = ::fork();
        if (child == 0) {
            if (uid != 0 && ::setuid(uid) != 0)
                ::_exit(10);
            Client client(socketPath);
            if (!client.connected())
                ::_exit(11);
            client.send("STATUS");
            const auto reply = client.next(3000ms);
            ::_exit(reply ? (*reply == "OK\ndisconnected" ? 0 : 12) : 20);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(tryAs(65534), 20); // nobody: closed without a reply
    EXPECT_EQ(tryAs(0), 0);      // root is served
}

TEST(CommandServer, ConnectionsBeyondTheCapAreClosed)
{
    ServerLimits limits;
    limits.maxConnections = 2;
    ServerHarness h(PeerPolicy({::geteuid()}), limits);
    auto a = h.connect();
    auto b = h.connect();
    ASSERT_EQ(a->request("STATUS"), "OK\ndisconnected");
    ASSERT_EQ(b->request("STATUS"), "OK\ndisconnected");
    auto c = h.connect();
    EXPECT_TRUE(c->closedByPeer());
    // A freed place can be taken again.
    a->close();
    EXPECT_TRUE(eventually([&] {
        auto d = h.connect();
        return d->request("STATUS", 500ms) == std::optional<std::string>("OK\ndisconnected");
    }));
}

TEST(CommandServer, FramesBeyondTheMemoryBudgetEndTheConnection)
{
    ServerLimits limits;
    limits.frameMemory = 1000;
    ServerHarness h(PeerPolicy({::geteuid()}), limits);
    auto client = h.connect();
    client->sendRaw(header(1001));
    EXPECT_TRUE(client->closedByPeer());
    auto small = h.connect();
    EXPECT_EQ(small->request("STATUS"), "OK\ndisconnected");
}

TEST(CommandServer, ClientThatStopsReadingIsEnded)
{
    ServerLimits limits;
    limits.sendTimeout = 200ms;
    ServerHarness h(PeerPolicy({::geteuid()}), limits);
    auto stalled = h.connect();
    const int small = 4096;
    ::setsockopt(stalled->fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    // Many requests with large replies that are never read.
    for (int i = 0; i < 3; ++i)
        h.tunnel.tunnel->appendLog("helper", std::string(200'000, 'x'));
    for (int i = 0; i < 200; ++i)
        stalled->send("GETLOGS");
    // Other clients are still served in time.
    auto other = h.connect();
    EXPECT_TRUE(
        eventually([&] { return other->request("STATUS", 1000ms) == std::optional<std::string>("OK\ndisconnected"); }));
}

// Status pushes only queue, so a client that stops reading holds up nobody,
// not even while its socket is full.
TEST(CommandServer, ClientThatStopsReadingDelaysNoStop)
{
    ServerLimits limits;
    limits.sendTimeout = 60s;
    ServerHarness h(PeerPolicy({::geteuid()}), limits);
    auto stuck = h.connect();
    ASSERT_EQ(stuck->request("STATUS\nATTACH=1"), "OK\ndisconnected");
    // Each failing start pushes "connecting" and "error" without an engine;
    // a few hundred pushes fill the stuck client's socket.
    std::filesystem::create_directories(h.tunnel.tunnel->singboxConfigPath() + "/blocker");
    constexpr int kStarts = 500;
    std::atomic<int> started = 0;
    std::thread starts([&] {
        for (int i = 0; i < kStarts; ++i, ++started)
            h.tunnel.tunnel->start(h.tunnel.params("x"));
    });
    EXPECT_TRUE(eventually([&] { return started == kStarts; }, 20s));
    // Not all of it fits: the rest waits in the daemon.
    const std::size_t pushedBytes = kStarts * (encodeFrame("EV\nconnecting").size() + encodeFrame("EV\nerror").size());
    EXPECT_LT(stuck->unreadBytes(), pushedBytes);

    auto other = h.connect();
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(other->request("STOP"), "OK\n");
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    starts.join();

    // The stuck client was kept: once it reads, every push arrives whole
    // and in order.
    for (int i = 0; i < kStarts; ++i) {
        ASSERT_EQ(stuck->next(), "EV\nconnecting") << i;
        ASSERT_EQ(stuck->next(), "EV\nerror") << i;
    }
    EXPECT_EQ(stuck->request("STATUS"), "OK\nerror");
}

// A client that lets its pushes pile up is dropped, with every frame it
// was sent whole, and nobody else notices.
TEST(CommandServer, ClientWhosePushesPileUpIsDropped)
{
    struct Case {
        const char* name;
        std::size_t maxQueuedBytes;
        std::chrono::milliseconds sendTimeout;
    };
    const Case cases[] = {
        {"queue bound passed", 4096, 60s},
        {"socket unwritable past the send timeout", ServerLimits{}.maxQueuedBytes, 200ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServerLimits limits;
        limits.maxQueuedBytes = c.maxQueuedBytes;
        limits.sendTimeout = c.sendTimeout;
        ServerHarness h(PeerPolicy({::geteuid()}), limits);
        auto stuck = h.connect();
        ASSERT_EQ(stuck->request("STATUS"), "OK\ndisconnected");
        std::filesystem::create_directories(h.tunnel.tunnel->singboxConfigPath() + "/blocker");
        for (int i = 0; i < 500; ++i)
            h.tunnel.tunnel->start(h.tunnel.params("x"));
        EXPECT_TRUE(stuck->hungUp(5s));

        int frames = 0;
        while (const auto frame = stuck->next(1s))
            ASSERT_EQ(*frame, frames++ % 2 ? "EV\nerror" : "EV\nconnecting") << frames;
        EXPECT_GT(frames, 0);
        EXPECT_LT(frames, 1000);
        EXPECT_TRUE(stuck->closedByPeer());
        EXPECT_EQ(h.connect()->request("STATUS"), "OK\nerror");
    }
}
