// The own WireGuard server with the stand-in engine as sing-box and a
// recording stand-in for the routing.

#include "daemon/wg_server.h"

#include "tests/daemon/support/own_server_harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <signal.h>
#include <stdlib.h>

using namespace orbvane::daemon;
using namespace orbvane::daemon::test;
using namespace std::chrono_literals;

namespace {

std::string holding(int port)
{
    return standIn("STANDIN_LISTEN_UDP=" + std::to_string(port));
}

using Calls = std::vector<std::string>;

} // namespace

TEST(WgServer, StartRoutesAndRuns)
{
    OwnServerFixture f;
    const int port = freePort();
    ASSERT_EQ(f.own.wireGuard.start(holding(port), port, "192.168.1.0/24", "10.66.0.0/24", false), "");
    EXPECT_EQ(f.own.nat.calls(), (Calls{"clear", "apply 10.66.0.0/24 192.168.1.0/24 0"}));
    EXPECT_EQ(f.own.wireGuard.status(), "running");
    EXPECT_EQ(readFile(f.runFile("self-server-wg.json")), holding(port));
    EXPECT_EQ(readFile(f.runFile("self-server-wg.wanted")), std::to_string(port) + "\n192.168.1.0/24\n10.66.0.0/24\n0");
    EXPECT_EQ(fileMode(f.runFile("self-server-wg.json")), 0600u);
    EXPECT_EQ(fileMode(f.runFile("self-server-wg.wanted")), 0600u);
    EXPECT_TRUE(f.logHas("[wgserver] WireGuard-сервер поднят на UDP " + std::to_string(port) +
                         ", сеть 10.66.0.0/24, дом 192.168.1.0/24, доступ в дом: false"));
    EXPECT_FALSE(HeldPort(port, PortProtocol::Udp).held());

    f.own.nat.forget();
    f.own.wireGuard.stop();
    EXPECT_EQ(f.own.nat.calls(), Calls{"clear"});
    EXPECT_EQ(f.own.wireGuard.status(), "stopped");
    EXPECT_FALSE(std::filesystem::exists(f.runFile("self-server-wg.wanted")));
    EXPECT_TRUE(f.logHas("[wgserver] WireGuard-сервер остановлен"));

    // A stop with nothing running still clears the routing and logs.
    f.own.nat.forget();
    f.log.clear();
    f.own.wireGuard.stop();
    EXPECT_EQ(f.own.nat.calls(), Calls{"clear"});
    EXPECT_TRUE(f.logHas("[wgserver] WireGuard-сервер остановлен"));
}

TEST(WgServer, BadNetworksOrPortChangeNothing)
{
    OwnServerFixture f;
    const int port = freePort();
    ASSERT_EQ(f.own.wireGuard.start(holding(port), port, "", "10.66.0.0/24", true), "");
    const pid_t running = f.takeEnginePid();
    struct Case {
        std::int64_t port;
        std::string lan;
        std::string wgnet;
    };
    const Case cases[] = {
        {port, "", "10.66.0.0/24 x"},
        {port, "", "10.66.0.0/24 10.67.0.0/24"},
        {port, "", "10.66.0.0"},
        {port, "", ""},
        {port, "", "10.66.0.0/33"},
        {port, "", "10.66.0.0/24\nblock all"},
        // Texts the network check reads but a packet filter would not.
        {port, "", "10.66.0.0/+24"},
        {port, "", std::string("10.66.0.0\0x/24", 13)},
        {port, "", std::string("10.66.0.0/24\0", 13)},
        {port, "192.168.1.0/+24", "10.66.0.0/24"},
        {port, std::string("192.168.1.0\0/24", 16), "10.66.0.0/24"},
        {port, "192.168.1.0/24 x", "10.66.0.0/24"},
        {port, "192.168.1.0", "10.66.0.0/24"},
        {port, "lan", "10.66.0.0/24"},
        {0, "", "10.66.0.0/24"},
        {70000, "", "10.66.0.0/24"},
    };
    f.own.nat.forget();
    for (const auto& c : cases) {
        EXPECT_EQ(f.own.wireGuard.start(standIn("new"), c.port, c.lan, c.wgnet, false), "start_failed")
            << c.port << " " << c.lan << " " << c.wgnet;
    }
    EXPECT_TRUE(f.own.nat.calls().empty());
    EXPECT_TRUE(processAlive(running));
    EXPECT_EQ(readFile(f.runFile("self-server-wg.json")), holding(port));
    EXPECT_EQ(f.own.wireGuard.status(), "running");
}

TEST(WgServer, BusyPortAndInstantDeathClearTheRouting)
{
    OwnServerFixture f(OwnServerTimings{.startCheck = 3000ms});
    const int port = freePort();
    ASSERT_EQ(f.own.wireGuard.start(holding(port), port, "", "10.66.0.0/24", true), "");

    const int otherPort = freePort();
    const HeldPort other(otherPort, PortProtocol::Udp);
    ASSERT_TRUE(other.held());
    f.own.nat.forget();
    EXPECT_EQ(f.own.wireGuard.start(holding(otherPort), otherPort, "", "10.66.0.0/24", true), "port_busy");
    EXPECT_EQ(f.own.nat.calls(), Calls{"clear"});
    EXPECT_TRUE(f.logHas("[wgserver] UDP-порт " + std::to_string(otherPort) + " занят другой программой"));
    EXPECT_EQ(f.own.wireGuard.status(), "stopped");
    EXPECT_EQ(readFile(f.runFile("self-server-wg.wanted")), std::to_string(port) + "\n\n10.66.0.0/24\n1");

    f.own.nat.forget();
    EXPECT_EQ(f.own.wireGuard.start(standIn("STANDIN_DIE_AFTER_MS=0"), port, "", "10.66.0.0/24", true), "start_failed");
    EXPECT_EQ(f.own.nat.calls(), (Calls{"clear", "apply 10.66.0.0/24  1", "clear"}));
    EXPECT_TRUE(f.logHas("[wgserver] sing-box умер сразу после старта (конфиг? занят порт?)"));

    std::filesystem::remove(f.dir.paths().binDir() + "/sing-box");
    f.own.nat.forget();
    EXPECT_EQ(f.own.wireGuard.start("{}", port, "", "10.66.0.0/24", true), "start_failed");
    EXPECT_EQ(f.own.nat.calls(), (Calls{"clear", "apply 10.66.0.0/24  1", "clear"}));
    EXPECT_TRUE(f.logHas("[wgserver] sing-box не запустился: No such file or directory"));
}

TEST(WgServer, RoutingGetsTheCanonicalNetworks)
{
    OwnServerFixture f;
    const int port = freePort();
    ASSERT_EQ(f.own.wireGuard.start(holding(port), port, "192.168.1.77/24", "10.66.0.9/24", false), "");
    EXPECT_EQ(f.own.nat.calls(), (Calls{"clear", "apply 10.66.0.0/24 192.168.1.0/24 0"}));
    EXPECT_EQ(readFile(f.runFile("self-server-wg.wanted")), std::to_string(port) + "\n192.168.1.0/24\n10.66.0.0/24\n0");
    f.own.wireGuard.stop();
}

TEST(WgServer, RulesThatDoNotLoadStartNothing)
{
    OwnServerFixture f;
    const int port = freePort();
    f.own.nat.failApply("nft exited with status 1: syntax error");
    EXPECT_EQ(f.own.wireGuard.start(holding(port), port, "192.168.1.0/24", "10.66.0.0/24", false), "start_failed");
    EXPECT_EQ(f.own.nat.calls(), (Calls{"clear", "apply 10.66.0.0/24 192.168.1.0/24 0", "clear"}));
    EXPECT_EQ(f.own.wireGuard.status(), "stopped");
    EXPECT_EQ(f.takeEnginePid(), 0);
    EXPECT_FALSE(std::filesystem::exists(f.runFile("self-server-wg.wanted")));
    EXPECT_TRUE(f.logHas("[wgserver] the routing rules could not be loaded, the server was not started: nft exited "
                         "with status 1: syntax error"));
}

TEST(WgServer, SupervisionRestartsWithTheSameParameters)
{
    OwnServerFixture f;
    const int port = freePort();
    ASSERT_EQ(f.own.wireGuard.start(holding(port), port, "192.168.1.0/24", "10.66.0.0/24", true), "");
    const pid_t first = f.takeEnginePid();
    ::kill(first, SIGKILL);
    ASSERT_TRUE(eventually([&] { return f.own.wireGuard.status() == "stopped"; }));
    f.own.nat.forget();
    f.clock.advance(5s);
    EXPECT_TRUE(f.logHas("[wgserver] процесс умер — перезапуск"));
    EXPECT_EQ(f.own.wireGuard.status(), "running");
    EXPECT_EQ(f.own.nat.calls(), (Calls{"clear", "apply 10.66.0.0/24 192.168.1.0/24 1"}));
    f.own.wireGuard.stop();
}

TEST(WgServer, RestoreReadsTheMarker)
{
    struct Case {
        const char* name;
        std::string marker; // %P stands for the port
        std::optional<std::string> apply;
    };
    const Case cases[] = {
        {"all four lines", "%P\n192.168.1.0/24\n10.66.0.0/24\n1", "apply 10.66.0.0/24 192.168.1.0/24 1"},
        {"an empty home line", "%P\n\n10.66.0.0/24\n0", "apply 10.66.0.0/24  0"},
        {"blanks around the pieces", " %P \n 192.168.1.0/24\n10.66.0.0/24 \n 1 \n",
         "apply 10.66.0.0/24 192.168.1.0/24 1"},
        {"a fourth line other than 1 blocks the home", "%P\n192.168.1.0/24\n10.66.0.0/24\nyes",
         "apply 10.66.0.0/24 192.168.1.0/24 0"},
        {"lines after the fourth are ignored", "%P\n\n10.66.0.0/24\n1\nextra", "apply 10.66.0.0/24  1"},
        {"three lines", "%P\n\n10.66.0.0/24", std::nullopt},
        {"a letter in the port", "%Px\n\n10.66.0.0/24\n1", std::nullopt},
        {"port beyond 65535", "70000\n\n10.66.0.0/24\n1", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OwnServerFixture f;
        const int port = freePort();
        std::string marker = c.marker;
        if (const auto at = marker.find("%P"); at != std::string::npos)
            marker.replace(at, 2, std::to_string(port));
        std::ofstream(f.runFile("self-server-wg.wanted")) << marker;
        std::ofstream(f.runFile("self-server-wg.json")) << holding(port);
        f.own.wireGuard.restoreIfWanted();
        EXPECT_EQ(f.own.wireGuard.status(), c.apply ? "running" : "stopped");
        if (c.apply)
            EXPECT_EQ(f.own.nat.calls(), (Calls{"clear", *c.apply}));
        else
            EXPECT_TRUE(f.own.nat.calls().empty());
        f.own.wireGuard.stop();
    }
}

TEST(WgServer, KeyPairs)
{
    OwnServerFixture f;
    const auto keys = f.own.wireGuard.genKeys();
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->privateKey.size(), 44u);
    EXPECT_NE(keys->privateKey, keys->publicKey);

    ::setenv("STANDIN_KEYGEN", "bad", 1);
    EXPECT_EQ(f.own.wireGuard.genKeys(), std::nullopt);
    ::unsetenv("STANDIN_KEYGEN");

    std::filesystem::remove(f.dir.paths().binDir() + "/sing-box");
    EXPECT_EQ(f.own.wireGuard.genKeys(), std::nullopt);
    EXPECT_TRUE(f.logHas("[wgserver] wg-keypair: не запустился: No such file or directory"));
}
