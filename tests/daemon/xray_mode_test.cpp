/*
 * Runs the tunnel with two engine processes, Xray and a sing-box front end, using executables in
 * the harness directory. Each test starts the tunnel with a configuration and a SOCKS port, moves
 * time on through the harness, then checks statuses, log lines, files and recorded pids. start()
 * returns an empty string on success and an error text otherwise. The two processes share one
 * fate: when either dies or sing-box can't be launched, the other must end too.
 */
#include "daemon/singbox_front_end.h"
#include "tests/daemon/support/tunnel_harness.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <signal.h>

using namespace orbvane::daemon;
using namespace orbvane::daemon::test;
using namespace std::chrono_literals;

using Statuses = std::vector<std::string>;

namespace {

// Whether any process runs the executable at path; the start may end Xray
// before it had time to write its pid anywhere.
bool runsSomewhere(const std::string& path)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::error_code ec;
        // The error_code overload returns an empty path instead of throwing, so entries without a
        // readable exe link, such as /proc/meminfo, don't match.
        if (std::filesystem::read_symlink(entry.path() / "exe", ec) == path)
            return true;
    }
    return false;
}

struct XrayHarness : TunnelHarness {
    XrayHarness() { dir.installStandInEngine("xray"); }

    TunnelStart xrayParams(const std::string& config, int port) const
    {
        TunnelStart p = params(config);
        p.engine = "xray";
        p.socksPort = port;
        return p;
    }
};

// A fragment without its outer braces, so a test can add keys before closing the object. The first
// test expects its protocol and address in the log.
const char* kServer = R"("outbounds":[{"tag":"srv-a","protocol":"vless",)"
                      R"("settings":{"vnext":[{"address": "203.0.113.7","port":443}]}}],"_meta_default_server":"a")";

} // namespace

TEST(XrayMode, WritesBothConfigurationsAndConnectsOnceTheSocksPortAnswers)
{
    XrayHarness h;
    const int port = freePort();
    const std::string config =
        std::string("{") + kServer + R"(,"x":"STANDIN_LISTEN_TCP=)" + std::to_string(port) + "\"}";
    TunnelStart start = h.xrayParams(config, port);
    start.dnsServers = {"9.9.9.9"};
    start.splitMode = "exclude";
    start.splitProcs = {"curl"};
    ASSERT_EQ(h.tunnel->start(start), "");
    const std::string run = h.dir.paths().dataDir();
    EXPECT_EQ(readFile(run + "/xray-config.json"), config);
    EXPECT_EQ(fileMode(run + "/xray-config.json"), 0600u);
    EXPECT_EQ(readFile(run + "/singbox-config.json"),
              buildSingBoxConfig(port, {"9.9.9.9"}, "exclude", {"curl"}, {"203.0.113.7"}, true));
    EXPECT_EQ(fileMode(run + "/singbox-config.json"), 0600u);
    for (const char* line :
         {"[helper] Start: bypass server IPs (route_exclude): 203.0.113.7",
          "[helper] Start: default protocol=vless, blockQuic=true", "[helper] Start: configs written",
          "[helper] Start: xray launched", "[helper] Start: sing-box launched, monitor starting"})
        EXPECT_TRUE(h.logHas(line)) << line;
    // No home-LAN step runs in this mode.
    EXPECT_FALSE(h.logHas("[route] home LAN probe <empty>: home LAN detection not available, rule left as configured"));

    // The engine is a process of its own, so its listening line can arrive after start() has
    // returned; the delay below has to pass with the port already open.
    ASSERT_TRUE(
        eventually([&] { return h.logHas("[xray] standin engine listening on 127.0.0.1:" + std::to_string(port)); }));
    h.passConnectedDelay();
    EXPECT_EQ(h.statuses(), (Statuses{"connecting", "connected"}));
    // Xray ran with "-c" and its configuration, sing-box with the front end.
    EXPECT_GT(h.recordedPid("xray"), 0);
    EXPECT_GT(h.recordedPid("singbox"), 0);

    const pid_t xray = h.recordedPid("xray");
    const pid_t singbox = h.recordedPid("singbox");
    EXPECT_TRUE(runsSomewhere(h.dir.paths().binDir() + "/xray"));
    h.tunnel->stop("test");
    EXPECT_FALSE(h.engineAlive(xray));
    EXPECT_FALSE(h.engineAlive(singbox));
    EXPECT_TRUE(h.logHas("[helper] Stop: причина=test"));
    EXPECT_EQ(h.tunnel->currentStatus(), "disconnected");
}

TEST(XrayMode, StaysConnectingWhileNothingListensOnTheSocksPort)
{
    XrayHarness h;
    // "{}" holds no order to open the port, so nothing answers there. It names no server either,
    // hence the empty IP list and the protocol "?".
    ASSERT_EQ(h.tunnel->start(h.xrayParams("{}", freePort())), "");
    EXPECT_TRUE(h.logHas("[helper] Start: bypass server IPs (route_exclude): "));
    EXPECT_TRUE(h.logHas("[helper] Start: default protocol=?, blockQuic=false"));
    for (int tick = 0; tick < 5; ++tick)
        h.advance(h.timings.healthTick);
    EXPECT_EQ(h.statuses(), Statuses{"connecting"});
}

TEST(XrayMode, XrayDeathEndsSingBoxToo)
{
    XrayHarness h;
    ASSERT_EQ(h.tunnel->start(h.xrayParams("{}", freePort())), "");
    // Both pids must be known before the kill; 0 means that none is recorded yet.
    ASSERT_TRUE(eventually([&] { return h.recordedPid("xray") > 0 && h.recordedPid("singbox") > 0; }));
    const pid_t xray = h.recordedPid("xray");
    const pid_t singbox = h.recordedPid("singbox");
    ::kill(xray, SIGKILL);
    h.tickAfterEngineEnd(xray);
    EXPECT_EQ(h.statuses(), (Statuses{"connecting", "error", "disconnected"}));
    EXPECT_TRUE(h.logHas("[helper] xray exited unexpectedly"));
    // The tunnel itself ends sing-box here, so that end must not be logged as unexpected.
    EXPECT_FALSE(h.logHas("[helper] sing-box exited unexpectedly"));
    EXPECT_FALSE(h.engineAlive(singbox));
}

TEST(XrayMode, SingBoxDeathIsReportedAsSuch)
{
    XrayHarness h;
    ASSERT_EQ(h.tunnel->start(h.xrayParams("{}", freePort())), "");
    ASSERT_TRUE(eventually([&] { return h.recordedPid("xray") > 0 && h.recordedPid("singbox") > 0; }));
    const pid_t xray = h.recordedPid("xray");
    const pid_t singbox = h.recordedPid("singbox");
    ::kill(singbox, SIGKILL);
    h.tickAfterEngineEnd(singbox);
    EXPECT_TRUE(h.logHas("[helper] sing-box exited unexpectedly"));
    EXPECT_FALSE(h.engineAlive(xray));
    EXPECT_EQ(h.tunnel->currentStatus(), "disconnected");
}

TEST(XrayMode, EveryEngineNameButExactlySingboxRunsIt)
{
    // Near misses such as "SINGBOX" and the empty name all take the Xray path. A new harness for
    // each name keeps one run's log and files from satisfying the next.
    for (const std::string engine : {"xray", "", "Xray", "SINGBOX", "sing-box"}) {
        SCOPED_TRACE("engine \"" + engine + "\"");
        XrayHarness h;
        TunnelStart start = h.xrayParams("{}", freePort());
        start.engine = engine;
        ASSERT_EQ(h.tunnel->start(start), "");
        EXPECT_TRUE(h.logHas("[helper] Start: xray launched"));
        EXPECT_TRUE(std::filesystem::exists(h.dir.paths().dataDir() + "/xray-config.json"));
    }
    XrayHarness h;
    ASSERT_EQ(h.tunnel->start(h.params("{}")), "");
    EXPECT_FALSE(h.logHas("[helper] Start: xray launched"));
    EXPECT_EQ(h.recordedPid("xray"), 0);
}

TEST(XrayMode, FailedSingBoxLaunchEndsXray)
{
    XrayHarness h;
    // Xray's executable stays in place, so Xray is already launched when the sing-box start fails.
    std::filesystem::remove(h.dir.paths().binDir() + "/sing-box");
    const std::string error = h.tunnel->start(h.xrayParams("{}", freePort()));
    // rfind from position 0 can match only at the beginning, so this tests the prefix and leaves
    // the rest of the message open.
    EXPECT_EQ(error.rfind("launch failed: ", 0), 0u) << error;
    EXPECT_EQ(h.tunnel->currentStatus(), "error");
    EXPECT_TRUE(h.logHas("[helper] Start: xray launched"));
    EXPECT_FALSE(runsSomewhere(h.dir.paths().binDir() + "/xray"));
    EXPECT_EQ(h.recordedPid("xray"), 0);
}
