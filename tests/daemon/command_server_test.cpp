#include "daemon/command_server.h"
#include "daemon/framing.h"
#include "daemon/start_request.h"
#include "daemon/support_folder.h"

#include "tests/daemon/support/own_server_harness.h"
#include "tests/daemon/support/tunnel_harness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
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
        : tunnel(timings), boot(tunnel.dir.folder(), *tunnel.tunnel, tunnel.scheduler()),
          own(tunnel.dir.folder(), tunnel.log, tunnel.scheduler()),
          server(tunnel.dir.folder(), *tunnel.tunnel, boot, own.servers(), std::move(policy), tunnel.scheduler(),
                 limits)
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
    OwnServerHarness own;
    CommandServer server;
    std::string listenError;
    std::thread serving;
};

} // namespace

TEST(CommandServer, SocketIsPreparedOverAStaleFile)
{
    TunnelHarness probe;
    const DaemonPaths paths = probe.dir.paths();
    std::ofstream(paths.socketPath()) << "stale";
    BootVpn boot(probe.dir.folder(), *probe.tunnel, probe.scheduler());
    OwnServerHarness own(probe.dir.folder(), probe.log, probe.scheduler());
    CommandServer server(probe.dir.folder(), *probe.tunnel, boot, own.servers(), PeerPolicy({::geteuid()}),
                         probe.scheduler());
    ASSERT_EQ(server.listen(), "");
    EXPECT_TRUE(std::filesystem::is_socket(paths.socketPath()));
    EXPECT_EQ(fileMode(paths.socketPath()), 0666u);
}

TEST(CommandServer, ListenFailureNamesTheCall)
{
    TunnelHarness probe;
    const DaemonPaths paths{probe.dir.root() + "/" + std::string(120, 'n')};
    std::string error;
    const auto folder = SupportFolder::open(paths, error);
    ASSERT_TRUE(folder) << error;
    BootVpn boot(*folder, *probe.tunnel, probe.scheduler());
    OwnServerHarness own(*folder, probe.log, probe.scheduler());
    CommandServer server(*folder, *probe.tunnel, boot, own.servers(), PeerPolicy({::geteuid()}), probe.scheduler());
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
        // the own servers: nothing runs, no Xray is installed
        {"WGSTART\nPORT=51820\nCONFIG=1\na", "ERR\nstart_failed"}, // no WGNET
        {"WGSTOP", "OK\n"},
        {"WGSTATUS", "OK\nstopped"},
        {"wgstatus", "OK\nstopped"},
        {"SRVSTART\nPORT=70000\nCONFIG=1\na", "ERR\nstart_failed"},
        {"SRVSTOP", "OK\n"},
        {"SRVSTATUS", "OK\nstopped"},
        {"GENKEYS", "ERR\nkeygen_failed"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(client->request(c.request), c.reply) << '"' << c.request << '"';
}

TEST(CommandServer, OwnServerCommands)
{
    ServerHarness h;
    h.tunnel.dir.installStandInEngine("xray");
    auto client = h.connect();
    const int port = freePort();
    const std::string config = standIn("STANDIN_LISTEN_TCP=" + std::to_string(port));
    const std::string start =
        "srvstart\nPORT=" + std::to_string(port) + "\nCONFIG=" + std::to_string(config.size()) + "\n" + config;
    ASSERT_EQ(client->request(start), "OK\n");
    EXPECT_EQ(client->request("SRVSTATUS"), "OK\nrunning");

    // Requests that fail START's check or name no port change nothing.
    const std::string refused[] = {
        "SRVSTART\nPORT=" + std::to_string(port) + "\nCONFIG=5\n{}",
        "SRVSTART\nPORT=" + std::to_string(port) + "\nCONFIG=0\n",
        "SRVSTART\nPORT=" + std::to_string(port) + "\n{}",
        "SRVSTART\nPORT=" + std::to_string(port) + "\nCONFIG=" + std::to_string(kMaxStartBytes) + "\n" +
            std::string(kMaxStartBytes, 'x'),
        "SRVSTART\nPORT=0\nCONFIG=2\n{}",
        "SRVSTART\nPORT=65536\nCONFIG=2\n{}",
    };
    for (const auto& request : refused)
        EXPECT_EQ(client->request(request), "ERR\nstart_failed") << request.substr(0, 40);
    EXPECT_EQ(client->request("SRVSTATUS"), "OK\nrunning");

    const auto keys = client->request("GENKEYS");
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->size(), 3 + 44 + 1 + 44u);
    EXPECT_EQ(keys->rfind("OK\n", 0), 0u);
    const auto wgKeys = client->request("WGKEYS");
    ASSERT_TRUE(wgKeys);
    EXPECT_EQ(wgKeys->size(), 3 + 44 + 1 + 44u);

    EXPECT_EQ(client->request("SRVSTOP"), "OK\n");
    EXPECT_EQ(client->request("SRVSTATUS"), "OK\nstopped");

    const std::string wgStart =
        "WGSTART\nPORT=" + std::to_string(port) + "\nLAN=192.168.1.0/24\nWGNET=10.66.0.0/24\nALLOWLAN=0\nCONFIG=2\n{}";
    EXPECT_EQ(client->request(wgStart), "OK\n");
    EXPECT_EQ(h.own.nat.calls(), (std::vector<std::string>{"clear", "apply 10.66.0.0/24 192.168.1.0/24 0"}));
    EXPECT_EQ(client->request("WGSTATUS"), "OK\nrunning");
    EXPECT_EQ(client->request("WGSTOP"), "OK\n");
    EXPECT_EQ(client->request("WGSTATUS"), "OK\nstopped");
}

TEST(CommandServer, XrayVersionIsTheEnginesFirstLine)
{
    ServerHarness h;
    h.tunnel.dir.installStandInEngine("xray");
    auto client = h.connect();
    EXPECT_EQ(client->request("xrayversion"), "OK\nStandin 0.0.1 (stand-in engine)");
}

TEST(CommandServer, BadFramesEndTheConnectionWithoutReply)
{
    ServerHarness h;
    for (const std::string& bytes : {frameHeader(0), frameHeader(50'000'001), frameHeader(6) + "STATU\xff"}) {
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
    EXPECT_EQ(controller->request(startFrame(standIn("STANDIN_PRINT=up"))), "OK\n");
    EXPECT_EQ(controller->pushes(), std::deque<std::string>{"EV\nconnecting"});
    controller->pushes().clear();
    h.tunnel.passConnectedDelay();
    EXPECT_EQ(controller->nextPush(), "EV\nconnected");
    EXPECT_EQ(other->nextPush(), "EV\nconnecting");
    EXPECT_EQ(other->nextPush(), "EV\nconnected");
    EXPECT_EQ(controller->request("STATUS"), "OK\nconnected");

    // A killed engine gives error, then disconnected, and a log line. (It
    // is killed once its output is in: what has not been read by then is
    // lost with it.)
    const pid_t pid = h.tunnel.enginePid();
    ASSERT_TRUE(eventually([&] { return h.tunnel.logHas("[singbox] up"); }));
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
    ASSERT_EQ(client->request(startFrame(standIn("STANDIN_IGNORE_TERM"))), "OK\n");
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
    ASSERT_EQ(first->request(startFrame(standIn("x"))), "OK\n");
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
    ASSERT_EQ(client->request(startFrame(standIn("x"))), "OK\n");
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
    const SupportDir withoutAllowedUser;
    ServerHarness h(PeerPolicy::forDaemon(withoutAllowedUser.folder(), std::nullopt));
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

// The budget counts what arrived: a large frame whose bytes would pass it
// ends its connection, a small one is read whatever it holds.
TEST(CommandServer, FramesBeyondTheMemoryBudgetEndTheConnection)
{
    ServerLimits limits;
    limits.frameMemory = 1000;
    limits.smallFrame = 100;
    ServerHarness h(PeerPolicy({::geteuid()}), limits);
    const auto padded = [](std::size_t size) { return "STATUS" + std::string(size - 6, ' '); };
    auto client = h.connect();
    client->sendRaw(frameHeader(1001));
    EXPECT_FALSE(client->hungUp(50ms));
    client->sendRaw(padded(1001));
    EXPECT_TRUE(client->closedByPeer());
    auto withinBudget = h.connect();
    EXPECT_EQ(withinBudget->request(padded(1000)), "OK\ndisconnected");

    // 950 bytes held by a frame under way.
    auto holder = h.connect();
    holder->sendRaw(frameHeader(990) + std::string(950, 'h'));
    ASSERT_TRUE(eventually([&] {
        auto probe = h.connect();
        probe->send(padded(101));
        return probe->closedByPeer();
    }));
    auto small = h.connect();
    EXPECT_EQ(small->request(padded(100)), "OK\ndisconnected");
    EXPECT_EQ(small->request("STATUS"), "OK\ndisconnected");
}

TEST(CommandServer, ClientThatStopsReadingIsEnded)
{
    ServerLimits limits;
    limits.writeDeadline = 200ms;
    ServerHarness h(PeerPolicy({::geteuid()}), limits);
    auto stalled = h.connect();
    const int small = 4096;
    ::setsockopt(stalled->fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    // Many requests with large replies that are never read.
    // About 600 kB of log, in lines the log keeps whole.
    for (int i = 0; i < 300; ++i)
        h.tunnel.tunnel->appendLog("helper", std::string(2'000, 'x'));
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
    limits.writeDeadline = 60s;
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
            h.tunnel.tunnel->start(h.tunnel.params(standIn("x")));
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
        std::chrono::milliseconds writeDeadline;
    };
    const Case cases[] = {
        {"queue bound passed", 4096, 60s},
        {"frame not written within its deadline", ServerLimits{}.maxQueuedBytes, 200ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServerLimits limits;
        limits.maxQueuedBytes = c.maxQueuedBytes;
        limits.writeDeadline = c.writeDeadline;
        ServerHarness h(PeerPolicy({::geteuid()}), limits);
        auto stuck = h.connect();
        ASSERT_EQ(stuck->request("STATUS"), "OK\ndisconnected");
        std::filesystem::create_directories(h.tunnel.tunnel->singboxConfigPath() + "/blocker");
        for (int i = 0; i < 500; ++i)
            h.tunnel.tunnel->start(h.tunnel.params(standIn("x")));
        h.tunnel.advance(200ms);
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

// --- fair service: what one client sends or fails to read costs nobody else

// Announced lengths cost nothing: only bytes that arrived are charged.
TEST(CommandServer, LargeAnnouncementsDelayNoRequest)
{
    ServerHarness h;
    auto first = h.connect();
    auto second = h.connect();
    first->sendRaw(frameHeader(50'000'000) + "0123456789");
    second->sendRaw(frameHeader(50'000'000) + "0123456789");
    auto controller = h.connect();
    EXPECT_EQ(controller->request("STATUS\nATTACH=1", 2s), "OK\ndisconnected");
    EXPECT_EQ(controller->request(startFrame(standIn("x")), 2s), "OK\n");
    EXPECT_EQ(controller->request("STOP", 2s), "OK\n");
    // The announcing connections are served on as long as their bytes come.
    EXPECT_FALSE(first->hungUp(50ms));
    EXPECT_FALSE(second->hungUp(50ms));
}

// A frame that stops arriving ends its connection after the progress
// deadline; an idle connection between frames is never ended.
TEST(CommandServer, StalledFrameEndsOnlyItsConnection)
{
    ServerHarness h;
    auto idle = h.connect();
    ASSERT_EQ(idle->request("STATUS"), "OK\ndisconnected");
    auto stalledHeader = h.connect();
    stalledHeader->sendRaw(frameHeader(6).substr(0, 2));
    auto stalledPayload = h.connect();
    stalledPayload->sendRaw(frameHeader(100) + "0123456789");
    std::this_thread::sleep_for(50ms);
    h.tunnel.advance(29'999ms);
    EXPECT_FALSE(stalledHeader->hungUp(50ms));
    EXPECT_FALSE(stalledPayload->hungUp(50ms));
    h.tunnel.advance(1ms);
    EXPECT_TRUE(stalledHeader->closedByPeer());
    EXPECT_TRUE(stalledPayload->closedByPeer());

    h.tunnel.advance(1h);
    EXPECT_FALSE(idle->hungUp(50ms));
    EXPECT_EQ(idle->request("STATUS"), "OK\ndisconnected");
}

// A client that reads, but too slowly for a frame to be written within the
// write deadline, is dropped; nobody else waits meanwhile.
TEST(CommandServer, FrameNotWrittenWithinItsDeadlineEndsOnlyThatConnection)
{
    ServerLimits limits;
    limits.writeDeadline = 300ms;
    ServerHarness h(PeerPolicy({::geteuid()}), limits);
    // About 600 kB of log, in lines the log keeps whole.
    for (int i = 0; i < 300; ++i)
        h.tunnel.tunnel->appendLog("helper", std::string(2'000, 'x'));
    auto slow = h.connect();
    slow->send("GETLOGS");
    auto other = h.connect();
    bool dropped = false;
    std::vector<char> buffer(65'536);
    for (int round = 0; round < 60 && !dropped; ++round) {
        std::this_thread::sleep_for(20ms);
        // Enough to keep every write call moving, too little to take the
        // reply within its deadline.
        const ssize_t got = ::recv(slow->fd(), buffer.data(), buffer.size(), MSG_DONTWAIT);
        dropped = got == 0;
        h.tunnel.advance(50ms);
        if (round == 2) {
            const auto before = std::chrono::steady_clock::now();
            EXPECT_EQ(other->request(startFrame(standIn("x"))), "OK\n");
            EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
        }
    }
    EXPECT_TRUE(dropped || slow->hungUp(1s));
    EXPECT_EQ(other->request("STOP"), "OK\n");
    EXPECT_EQ(other->request("STATUS"), "OK\ndisconnected");
}

// --- XRAYVERSION, GENKEYS and WGKEYS with engines that never answer

namespace {

// Installs stand-in engines whose version and key queries hang, each with a
// helper process of its own; the pids of each started query are listed in
// bin/.
void installHangingQueries(const TunnelHarness& h)
{
    h.dir.installStandInEngine("xray");
    h.dir.installStandInEngine("sing-box");
    std::ofstream(h.dir.paths().binDir() + "/standin-version-hangs") << "\n";
    std::ofstream(h.dir.paths().binDir() + "/standin-keygen-hangs") << "\n";
}

std::vector<pid_t> versionQueryPids(const TunnelHarness& h)
{
    std::vector<pid_t> pids;
    for (const auto& entry : std::filesystem::directory_iterator(h.dir.paths().binDir())) {
        if (entry.path().extension() != ".pids")
            continue;
        std::istringstream in(readFile(entry.path()));
        for (pid_t pid; in >> pid;)
            pids.push_back(pid);
    }
    return pids;
}

// So that a daemon without the deadline still lets the test end.
void killVersionQueries(const TunnelHarness& h)
{
    for (const pid_t pid : versionQueryPids(h))
        ::kill(pid, SIGKILL);
}

} // namespace

// XRAYVERSION, GENKEYS and WGKEYS each run an engine that must answer
// within its deadline.
TEST(CommandServer, HungEngineQueriesAreEndedAtTheirDeadline)
{
    struct Case {
        const char* command;
        const char* reply;
        const char* logLine;
    };
    const Case cases[] = {
        {"XRAYVERSION", "OK\n", "[helper] xray version: no answer within 5000 ms, the query was ended"},
        {"GENKEYS", "ERR\nkeygen_failed", "[selfserver] x25519: no answer within 5000 ms, the query was ended"},
        {"WGKEYS", "ERR\nkeygen_failed", "[wgserver] wg-keypair: no answer within 5000 ms, the query was ended"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        ServerHarness h;
        installHangingQueries(h.tunnel);
        auto client = h.connect();
        client->send(c.command);
        ASSERT_TRUE(eventually([&] { return versionQueryPids(h.tunnel).size() == 2; }));
        const auto pids = versionQueryPids(h.tunnel);
        EXPECT_EQ(client->next(100ms), std::nullopt);
        h.tunnel.advance(4999ms);
        EXPECT_EQ(client->next(100ms), std::nullopt);
        h.tunnel.advance(1ms);
        EXPECT_EQ(client->next(2s), c.reply);
        // The query and its helper are gone, the query reaped.
        for (const pid_t pid : pids)
            EXPECT_TRUE(eventually([&] { return !h.tunnel.engineAlive(pid); }, 2s)) << pid;
        killVersionQueries(h.tunnel);
        EXPECT_TRUE(h.tunnel.logHas(c.logLine));
        EXPECT_EQ(client->request("STATUS"), "OK\ndisconnected");
    }
}

TEST(CommandServer, ClientsLeavingHungEngineQueriesFreeTheirPlacesAtOnce)
{
    ServerLimits limits;
    limits.maxConnections = 4;
    ServerHarness h(PeerPolicy({::geteuid()}), limits);
    installHangingQueries(h.tunnel);
    const char* const commands[] = {"XRAYVERSION", "GENKEYS", "WGKEYS", "XRAYVERSION"};
    for (int i = 0; i < 4; ++i) {
        auto client = h.connect();
        client->send(commands[i]);
        ASSERT_TRUE(eventually([&] { return versionQueryPids(h.tunnel).size() == 2u * (i + 1); }));
    }
    // No time passes on the daemon's clock: the places come free because
    // the clients left.
    const bool served = eventually(
        [&] { return h.connect()->request("STATUS", 200ms) == std::optional<std::string>("OK\ndisconnected"); }, 2s);
    EXPECT_TRUE(served);
    // Nobody waits for the answers any more: the queries were ended.
    for (const pid_t pid : versionQueryPids(h.tunnel))
        EXPECT_TRUE(eventually([&] { return !h.tunnel.engineAlive(pid); }, 2s)) << pid;
    killVersionQueries(h.tunnel);
}
