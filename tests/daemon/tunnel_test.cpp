#include "tests/daemon/support/tunnel_harness.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include <signal.h>
#include <sys/stat.h>

using namespace orbvane::daemon;
using namespace orbvane::daemon::test;
using namespace std::chrono_literals;

using Statuses = std::vector<std::string>;

TEST(Tunnel, StartReportsConnectingThenConnected)
{
    TunnelHarness h(TunnelTimings{});
    EXPECT_EQ(h.tunnel->currentStatus(), "disconnected");
    EXPECT_EQ(h.tunnel->start(h.params(standIn("STANDIN_PRINT=engine says hi"))), "");
    EXPECT_EQ(h.statuses(), Statuses{"connecting"});
    // The first health tick after 0.7 s (every 0.4 s) tells it.
    h.advance(799ms);
    EXPECT_EQ(h.statuses(), Statuses{"connecting"});
    h.advance(1ms);
    EXPECT_EQ(h.statuses(), (Statuses{"connecting", "connected"}));
    EXPECT_TRUE(eventually([&] { return h.logHas("[singbox] engine says hi"); }));
    EXPECT_TRUE(h.logHas("[helper] Start: begin, engine=singbox, config=42b"));
    EXPECT_TRUE(h.logHas("[route] home LAN probe <empty>: home LAN detection not available, rule left as configured"));
    EXPECT_TRUE(h.logHas("[helper] Start: sing-box-native config written"));
    EXPECT_TRUE(h.logHas("[helper] Start: sing-box (native) launched, monitor starting"));
    // The engine runs in the run folder and finds its assets in bin/.
    EXPECT_TRUE(eventually([&] { return h.logHas("[singbox] asset folder " + h.dir.paths().binDir()); }));
    EXPECT_TRUE(std::filesystem::exists(h.dir.paths().dataDir() + "/standin-engine.pid"));
}

TEST(Tunnel, ConfigurationIsWrittenOwnerOnlyWithRuleSetPaths)
{
    TunnelHarness h;
    const std::string config =
        R"({"a":"__GEOIP_RU_SRS__","b":"__GEOSITE_ADS_SRS__","c":"__GEOIP_RU_SRS__","d":"__geoip_ru_srs__"})";
    ASSERT_EQ(h.tunnel->start(h.params(config)), "");
    const std::string bin = h.dir.paths().binDir();
    EXPECT_EQ(readFile(h.tunnel->singboxConfigPath()), R"({"a":")" + bin + R"(/geoip-ru.srs","b":")" + bin +
                                                           R"(/geosite-ads.srs","c":")" + bin +
                                                           R"(/geoip-ru.srs","d":"__geoip_ru_srs__"})");
    EXPECT_EQ(fileMode(h.tunnel->singboxConfigPath()), 0600u);
    EXPECT_EQ(fileMode(h.dir.paths().dataDir()), 0700u);
}

// --- what the engines may touch (they run as root)

TEST(Tunnel, EngineLogsGoToTheRunFolderAndNothingOutsideReachesTheEngine)
{
    struct Case {
        const char* engine;
        const char* log;
        const char* configName;
        std::vector<std::pair<const char*, const char*>> logs;
    };
    const Case cases[] = {
        {"singbox", R"({"output":"%E"})", "singbox-config.json", {{"/log/output", "/singbox.log"}}},
        {"xray",
         R"({"access":"%E","error":"%E"})",
         "xray-config.json",
         {{"/log/access", "/xray-access.log"}, {"/log/error", "/xray-error.log"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.engine);
        TunnelHarness h;
        h.dir.installStandInEngine("xray");
        const std::string evil = h.dir.root() + "/evil";
        std::string log = c.log;
        for (auto at = log.find("%E"); at != std::string::npos; at = log.find("%E"))
            log.replace(at, 2, evil);
        TunnelStart params = h.params(R"({"log":)" + log + R"(,"standin":"x"})");
        params.engine = c.engine;
        ASSERT_EQ(h.tunnel->start(params), "");
        const std::string run = h.dir.paths().dataDir();
        std::string got;
        ASSERT_TRUE(eventually([&] {
            got = readFile(run + "/standin-got-" + c.configName);
            return !got.empty();
        }));
        EXPECT_EQ(pathsOutside(got, h.dir.paths().supportDir), std::vector<std::string>{});
        const auto parsed = nlohmann::json::parse(got);
        for (const auto& [field, file] : c.logs)
            EXPECT_EQ(parsed.at(nlohmann::json::json_pointer(field)), run + file);
        h.tunnel->stop("test");
        EXPECT_FALSE(std::filesystem::exists(evil));
    }
}

TEST(Tunnel, RefusedConfigurationLeavesTheRunningTunnelAsItWas)
{
    TunnelHarness h;
    ASSERT_EQ(h.tunnel->start(h.params(standIn("stays up"))), "");
    h.passConnectedDelay();
    const pid_t running = h.enginePid();
    const std::string kept = readFile(h.tunnel->singboxConfigPath());
    h.clearStatuses();

    const std::string refused = R"({"experimental":{"cache_file":{"enabled":true,"path":"/etc/cron.d/x"}}})";
    EXPECT_EQ(h.tunnel->start(h.params(refused)), "config_refused");
    EXPECT_TRUE(h.logHas(R"([helper] Start: configuration refused: experimental.cache_file.path names "/etc/cron.d/x")"
                         " to write, outside " +
                         h.dir.paths().dataDir()));
    EXPECT_EQ(h.statuses(), Statuses{});
    EXPECT_EQ(h.tunnel->currentStatus(), "connected");
    EXPECT_TRUE(h.engineAlive(running));
    EXPECT_EQ(readFile(h.tunnel->singboxConfigPath()), kept);
}

// The configurations the app builds (the core tests hold them byte for
// byte) reach the engine with only the daemon's rule-set names filled in.
TEST(Tunnel, TheAppsOwnConfigurationsReachTheEngineUnchanged)
{
    for (const char* golden :
         {"wireguard_default.json", "vless_reality_alternatives.json", "adblock_dns.json", "home_lan_rule.json"}) {
        SCOPED_TRACE(golden);
        TunnelHarness h;
        const std::string config = readFile(orbvane::test::testsDir() + "/core/vpn/golden/" + golden);
        ASSERT_FALSE(config.empty());
        ASSERT_EQ(h.tunnel->start(h.params(config)), "");
        std::string expected = config;
        const std::string placeholder = "__GEOIP_RU_SRS__";
        for (auto at = expected.find(placeholder); at != std::string::npos; at = expected.find(placeholder))
            expected.replace(at, placeholder.size(), h.dir.paths().binDir() + "/geoip-ru.srs");
        std::string got;
        ASSERT_TRUE(eventually([&] {
            got = readFile(h.dir.paths().dataDir() + "/standin-got-singbox-config.json");
            return !got.empty();
        }));
        EXPECT_EQ(got, expected);
        h.tunnel->stop("test");
    }
}

TEST(Tunnel, StartRunsTheEphemeralPortToolThroughTheRunner)
{
    TunnelHarness h;
    ASSERT_EQ(h.tunnel->start(h.params(standIn("x"))), "");
    const auto calls = h.runner.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), (std::vector<std::string>{"/usr/sbin/sysctl", "-w", "net.inet.ip.portrange.first=32768"}));
    EXPECT_TRUE(h.logHas("[helper] Start: ephemeral portrange.first=32768 (rc=0)"));
}

TEST(Tunnel, EngineDeathReportsErrorThenDisconnected)
{
    TunnelHarness h;
    ASSERT_EQ(h.tunnel->start(h.params(standIn("stays up"))), "");
    h.passConnectedDelay();
    ASSERT_EQ(h.tunnel->currentStatus(), "connected");
    const pid_t pid = h.enginePid();
    ::kill(pid, SIGKILL);
    h.tickAfterEngineEnd(pid);
    EXPECT_EQ(h.statuses(), (Statuses{"connecting", "connected", "error", "disconnected"}));
    EXPECT_TRUE(h.logHas("[helper] sing-box exited unexpectedly"));
    // A later STOP finds nothing running: no status change, no stop line.
    h.tunnel->stop("test");
    EXPECT_EQ(h.statuses().size(), 4u);
    EXPECT_FALSE(h.logHas("[helper] Stop: причина=test"));
}

TEST(Tunnel, EngineDyingBeforeConnectedNeverReportsConnected)
{
    TunnelHarness h;
    ASSERT_EQ(h.tunnel->start(h.params(standIn("STANDIN_DIE_AFTER_MS=0"))), "");
    const pid_t pid = h.enginePid();
    ASSERT_TRUE(eventually([&] { return !h.engineAlive(pid); }));
    h.passConnectedDelay();
    EXPECT_EQ(h.statuses(), (Statuses{"connecting", "error", "disconnected"}));
}

TEST(Tunnel, StopEndsTheEngine)
{
    TunnelHarness h;
    ASSERT_EQ(h.tunnel->start(h.params(standIn("x"))), "");
    const pid_t pid = h.enginePid();
    h.tunnel->stop("test");
    EXPECT_FALSE(h.engineAlive(pid));
    EXPECT_EQ(h.tunnel->currentStatus(), "disconnected");
    EXPECT_TRUE(h.logHas("[helper] Stop: причина=test"));
}

TEST(Tunnel, StopOfEngineIgnoringSigtermKillsItAfterTheGrace)
{
    TunnelHarness h(TunnelTimings{}); // the real 3 s grace
    ASSERT_EQ(h.tunnel->start(h.params(standIn("STANDIN_IGNORE_TERM"))), "");
    const pid_t pid = h.enginePid();
    std::atomic<bool> stopped = false;
    std::thread stopper([&] {
        h.tunnel->stop("test");
        stopped = true;
    });
    // The health tick is gone once the stop runs: what is pending then is
    // the SIGKILL.
    ASSERT_TRUE(eventually([&] { return h.logHas("[helper] Stop: причина=test") && h.clock.pending() == 1; }));
    h.advance(2999ms);
    EXPECT_TRUE(h.engineAlive(pid));
    EXPECT_FALSE(stopped);
    h.advance(1ms);
    stopper.join();
    EXPECT_FALSE(h.engineAlive(pid));
    EXPECT_EQ(h.tunnel->currentStatus(), "disconnected");
}

TEST(Tunnel, StopWhenNothingRunsChangesNothing)
{
    TunnelHarness h;
    h.tunnel->stop("idle");
    EXPECT_TRUE(h.statuses().empty());
    EXPECT_TRUE(h.log.lines().empty());
}

TEST(Tunnel, SecondStartRestartsTheEngine)
{
    TunnelHarness h;
    ASSERT_EQ(h.tunnel->start(h.params(standIn("first"))), "");
    const pid_t first = h.enginePid();
    h.passConnectedDelay();
    ASSERT_EQ(h.tunnel->currentStatus(), "connected");
    ASSERT_EQ(h.tunnel->start(h.params(standIn("second"))), "");
    EXPECT_FALSE(h.engineAlive(first));
    EXPECT_TRUE(h.logHas("[helper] Stop: причина=рестарт (новый START)"));
    h.passConnectedDelay();
    ASSERT_EQ(h.tunnel->currentStatus(), "connected");
    EXPECT_EQ(h.statuses(), (Statuses{"connecting", "connected", "disconnected", "connecting", "connected"}));
}

TEST(Tunnel, MissingEngineFailsTheStart)
{
    TunnelHarness h;
    std::filesystem::remove(h.dir.paths().binDir() + "/sing-box");
    const std::string error = h.tunnel->start(h.params(standIn("x")));
    EXPECT_EQ(error.rfind("launch failed: ", 0), 0u) << error;
    EXPECT_GT(error.size(), std::string("launch failed: ").size());
    EXPECT_EQ(h.statuses(), (Statuses{"connecting", "error"}));
    // No watch runs after a failed start.
    EXPECT_EQ(h.clock.pending(), 0u);
    h.advance(1s);
    EXPECT_EQ(h.tunnel->currentStatus(), "error");
    EXPECT_FALSE(h.pathWatch.watching());
}

// Administrators put "#!/bin/sh" wrappers around engines; the checked file
// still runs, through its interpreter.
TEST(Tunnel, EngineThatIsAScriptStarts)
{
    TunnelHarness h;
    const std::string engine = h.dir.paths().binDir() + "/sing-box";
    std::filesystem::remove(engine);
    std::ofstream(engine) << "#!/bin/sh\nexec \"" << standInEnginePath() << "\" \"$@\"\n";
    ::chmod(engine.c_str(), 0755);
    ASSERT_EQ(h.tunnel->start(h.params(standIn("x"))), "");
    EXPECT_GT(h.enginePid(), 0);
    h.passConnectedDelay();
    EXPECT_EQ(h.tunnel->currentStatus(), "connected");
    h.tunnel->stop("test");
}

TEST(Tunnel, UnwritableConfigurationFailsTheStart)
{
    TunnelHarness h;
    // A folder where the configuration file should go cannot be replaced.
    std::filesystem::create_directories(h.tunnel->singboxConfigPath() + "/blocker");
    const std::string error = h.tunnel->start(h.params(standIn("x")));
    EXPECT_EQ(error.rfind("write singbox-config failed: ", 0), 0u) << error;
    EXPECT_EQ(h.statuses(), (Statuses{"connecting", "error"}));
}

TEST(Tunnel, EngineOutputBecomesLogLines)
{
    TunnelHarness h;
    ASSERT_EQ(h.tunnel->start(h.params(standIn("STANDIN_PRINT=first line,STANDIN_PRINT=строка,STANDIN_BAD_UTF8"))), "");
    EXPECT_TRUE(eventually([&] { return h.logHas("[singbox] after the bad bytes"); }));
    EXPECT_TRUE(h.logHas("[singbox] строка"));
    EXPECT_TRUE(h.logHas("[singbox] first line"));
    for (const auto& line : h.log.lines())
        EXPECT_NE(line.rfind("[singbox] bad", 0), 0u) << line;
}

// The health watch of an engine that dies must not end the engine of a start
// that replaced it.
TEST(Tunnel, DeathOfAReplacedEngineLeavesTheNewOneRunning)
{
    TunnelHarness h(fastTimings(), TimeSource::Real);
    for (int round = 0; round < 5; ++round) {
        ASSERT_EQ(h.tunnel->start(h.params(standIn("STANDIN_DIE_AFTER_MS=30"))), "");
        const pid_t dying = h.enginePid();
        std::this_thread::sleep_for(std::chrono::milliseconds(10 + round * 8));
        ASSERT_EQ(h.tunnel->start(h.params(standIn("stays up"))), "");
        const pid_t pid = h.enginePid();
        ASSERT_NE(pid, dying);
        ASSERT_TRUE(h.waitForStatus("connected"));
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(h.tunnel->currentStatus(), "connected");
        EXPECT_TRUE(h.engineAlive(pid));
    }
}

// --- network changes

namespace {

PhysicalNetwork network(const std::string& interfaceName, const std::string& address, const std::string& gateway)
{
    return {interfaceName, {address}, gateway, std::nullopt};
}

int restarts(const TunnelHarness& h)
{
    int n = 0;
    for (const auto& line : h.log.lines())
        n += line == "[helper] реконнект после смены сети — перезапуск движков";
    return n;
}

} // namespace

TEST(Tunnel, NetworkChangeRestartsAfterDebounce)
{
    TunnelHarness h(TunnelTimings{});
    h.probe.set(network("eth0", "192.168.1.5/24", "192.168.1.1"));
    ASSERT_EQ(h.tunnel->start(h.params(standIn("x"))), "");
    h.passConnectedDelay();
    ASSERT_EQ(h.tunnel->currentStatus(), "connected");
    h.pathWatch.fire(); // first observation only records
    h.pathWatch.fire();
    h.advance(2s);
    EXPECT_EQ(restarts(h), 0);

    h.clearStatuses();
    h.probe.set(network("wlan0", "10.0.0.7/24", "10.0.0.1"));
    h.pathWatch.fire();
    EXPECT_TRUE(h.logHas("[helper] нижняя сеть сменилась (eth0→wlan0) → реконнект туннеля"));
    h.advance(1199ms);
    EXPECT_EQ(restarts(h), 0);
    h.advance(1ms);
    EXPECT_EQ(restarts(h), 1);
    h.passConnectedDelay();
    EXPECT_EQ(h.statuses(), (Statuses{"disconnected", "connecting", "connected"}));
    EXPECT_EQ(restarts(h), 1);
}

TEST(Tunnel, SeveralChangesWithinTheDebounceGiveOneRestart)
{
    TunnelHarness h;
    h.probe.set(network("eth0", "192.168.1.5/24", "192.168.1.1"));
    ASSERT_EQ(h.tunnel->start(h.params(standIn("x"))), "");
    h.pathWatch.fire();
    for (const char* gateway : {"192.168.1.2", "192.168.1.3", "192.168.1.4"}) {
        h.probe.set(network("eth0", "192.168.1.5/24", gateway));
        h.pathWatch.fire();
        h.advance(50ms);
    }
    // Each change pushed the restart back: it is due 150 ms after the last.
    h.advance(99ms);
    EXPECT_EQ(restarts(h), 0);
    h.advance(1ms);
    EXPECT_EQ(restarts(h), 1);
    h.advance(300ms);
    EXPECT_EQ(restarts(h), 1);
}

TEST(Tunnel, NoReconnectAfterStopOrWhileDisconnected)
{
    TunnelHarness h;
    h.probe.set(network("eth0", "192.168.1.5/24", "192.168.1.1"));
    ASSERT_EQ(h.tunnel->start(h.params(standIn("x"))), "");
    const pid_t first = h.enginePid();
    h.pathWatch.fire();
    // A change is pending when the STOP comes: the STOP wins.
    h.probe.set(network("eth0", "192.168.1.6/24", "192.168.1.1"));
    h.pathWatch.fire();
    h.tunnel->stop("test");
    EXPECT_FALSE(h.engineAlive(first));
    h.advance(300ms);
    EXPECT_EQ(restarts(h), 0);
    EXPECT_EQ(h.tunnel->currentStatus(), "disconnected");

    // After an engine death the watch stays but does nothing.
    ASSERT_EQ(h.tunnel->start(h.params(standIn("STANDIN_DIE_AFTER_MS=0"))), "");
    h.tickAfterEngineEnd(h.enginePid());
    ASSERT_EQ(h.tunnel->currentStatus(), "disconnected");
    h.probe.set(network("eth1", "192.168.2.6/24", "192.168.2.1"));
    h.pathWatch.fire();
    h.probe.set(network("eth2", "192.168.3.6/24", "192.168.3.1"));
    h.pathWatch.fire();
    h.advance(300ms);
    EXPECT_EQ(restarts(h), 0);
}

// A gateway hardware address that only one of two looks found tells
// nothing: resolved late (or forgotten) it is no new network; another
// address is one, even when a look in between missed it.
TEST(Tunnel, GatewayHardwareAddressFoundLateIsNoNewNetwork)
{
    TunnelHarness h;
    PhysicalNetwork home = network("eth0", "192.168.1.5/24", "192.168.1.1");
    h.probe.set(home);
    ASSERT_EQ(h.tunnel->start(h.params(standIn("x"))), "");
    h.pathWatch.fire();
    home.gatewayMac = "aa:bb:cc:dd:ee:01";
    h.probe.set(home);
    h.pathWatch.fire();
    PhysicalNetwork forgotten = home;
    forgotten.gatewayMac.reset();
    h.probe.set(forgotten);
    h.pathWatch.fire();
    h.advance(300ms);
    EXPECT_EQ(restarts(h), 0);
    EXPECT_FALSE(h.logHas("[helper] нижняя сеть сменилась (eth0→eth0) → реконнект туннеля"));

    home.gatewayMac = "aa:bb:cc:dd:ee:02";
    h.probe.set(home);
    h.pathWatch.fire();
    EXPECT_TRUE(h.logHas("[helper] нижняя сеть сменилась (eth0→eth0) → реконнект туннеля"));
    h.advance(150ms);
    EXPECT_EQ(restarts(h), 1);
}

TEST(PhysicalNetworkKey, Form)
{
    EXPECT_EQ(
        PhysicalNetworkProbe::makeKey("en0", {"192.168.1.5/24", "10.0.0.2/8"}, "192.168.1.1", "aa:bb:cc:dd:ee:ff"),
        "en0|10.0.0.2/8,192.168.1.5/24|gateway=192.168.1.1|gatewayMac=aa:bb:cc:dd:ee:ff");
    EXPECT_EQ(PhysicalNetworkProbe::makeKey("en0", {}, std::nullopt, std::nullopt),
              "en0||gateway=unknown|gatewayMac=unknown");
}

// --- the home-LAN steps of a start

namespace {

class ScriptedHomeLan : public HomeLanRouting {
public:
    std::optional<std::string> probeFromPreferences(const std::string&) override { return "10.0.0.9"; }
    HomeLanDecision configForDetectedLocalHomeLan(const std::string& config, const std::string& probe) override
    {
        seenProbe = probe;
        return {local ? config + "+direct" : config, local, local ? "answers locally" : "no answer"};
    }
    std::vector<std::string> overlappingRoutes(const std::string&) override { return {"192.168.1.0/24"}; }

    bool local = false;
    std::string seenProbe;
};

// The harness's environment with homeLan for the home-LAN steps.
TunnelEnvironment environmentWith(TunnelHarness& h, HomeLanRouting& homeLan)
{
    return {h.runner, SystemTools{}, h.pathWatch, h.probe, homeLan, h.scheduler()};
}

} // namespace

TEST(Tunnel, HomeLanDecisionShapesTheStart)
{
    struct Case {
        const char* name;
        std::string givenProbe;
        bool local;
        std::string expectedProbe;
    };
    const Case cases[] = {
        {"probe from the request, home server local", "10.0.0.2", true, "10.0.0.2"},
        {"probe from the preferences, home server remote", "", false, "10.0.0.9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TunnelHarness h;
        ScriptedHomeLan homeLan;
        homeLan.local = c.local;
        Tunnel tunnel(h.dir.folder(), h.log, environmentWith(h, homeLan), fastTimings());
        TunnelStart params = h.params(standIn("cfg"));
        params.homeLanProbe = c.givenProbe;
        ASSERT_EQ(tunnel.start(params), "");
        EXPECT_EQ(homeLan.seenProbe, c.expectedProbe);
        EXPECT_EQ(readFile(tunnel.singboxConfigPath()), c.local ? standIn("cfg") + "+direct" : standIn("cfg"));
        if (c.local) {
            EXPECT_TRUE(h.logHas("[route] home LAN probe 10.0.0.2: answers locally"));
            EXPECT_TRUE(h.logHas("[route] домашний сервер 10.0.0.2 отвечает локально; правило домашней подсети "
                                 "переключено на direct"));
        } else {
            // No TUN interface with the client address exists here: no route
            // is added and the start still succeeds.
            EXPECT_TRUE(h.logHas("[route] home LAN probe 10.0.0.9: no answer"));
            EXPECT_TRUE(h.logHas("[route] overlapping home LAN detected, but utun interface was not found"));
            for (const auto& call : h.runner.calls()) {
                EXPECT_NE(call.front(), "/sbin/route");
                EXPECT_NE(call.front(), "/usr/sbin/ip");
            }
        }
        tunnel.stop("test");
    }
}

// A probe is logged only as what it parsed to: line breaks in it forge no
// log line, and a huge one does not reach the log whole.
TEST(Tunnel, ProbeIsLoggedOnlyInItsParsedForm)
{
    struct Case {
        const char* name;
        std::string probe;
        std::string logged;
    };
    const Case cases[] = {
        {"an address", "10.0.0.2", "10.0.0.2"},
        {"an address and a port", "10.0.0.2:+8022", "10.0.0.2:8022"},
        {"a forged line after the address", "10.0.0.2\n[helper] Stop: причина=forged", "<invalid>"},
        {"a huge text", std::string(15 << 20, 'x'), "<invalid>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TunnelHarness h;
        ScriptedHomeLan homeLan;
        homeLan.local = true;
        Tunnel tunnel(h.dir.folder(), h.log, environmentWith(h, homeLan), fastTimings());
        TunnelStart params = h.params(standIn("cfg"));
        params.homeLanProbe = c.probe;
        ASSERT_EQ(tunnel.start(params), "");
        EXPECT_TRUE(h.logHas("[route] home LAN probe " + c.logged + ": answers locally"));
        EXPECT_TRUE(h.logHas("[route] домашний сервер " + c.logged +
                             " отвечает локально; правило домашней подсети переключено на direct"));
        EXPECT_FALSE(h.logHas("[helper] Stop: причина=forged"));
        EXPECT_LT(std::filesystem::file_size(h.log.filePath()), 64u << 10);
        tunnel.stop("test");
    }
}

// --- engine output

TEST(Tunnel, EngineOutputCutInsideCharactersOrLinesIsJoined)
{
    TunnelHarness h;
    ASSERT_EQ(h.tunnel->start(h.params(standIn("STANDIN_SPLIT_UTF8,STANDIN_DIE_AFTER_MS=400"))), "");
    EXPECT_TRUE(eventually([&] { return h.logHas("[singbox] первая строка"); }));
    // The last line has no line feed: it is logged when the output ends.
    EXPECT_TRUE(eventually([&] { return h.logHas("[singbox] вторая строка"); }));
    for (const auto& line : h.log.lines())
        EXPECT_TRUE(line == "[singbox] первая строка" || line == "[singbox] вторая строка" ||
                    line.rfind("[singbox] ", 0) != 0 || line.find("строка") == std::string::npos)
            << line;
}

TEST(Tunnel, EveryLineOfALongCyrillicOutputIsLogged)
{
    TunnelHarness h;
    ASSERT_EQ(h.tunnel->start(h.params(standIn("STANDIN_CYRILLIC_LINES=40000"))), "");
    const auto count = [&] {
        const std::string file = readFile(h.log.filePath());
        std::size_t n = 0;
        for (std::size_t at = file.find("[singbox] строка номер "); at != std::string::npos;
             at = file.find("[singbox] строка номер ", at + 1))
            ++n;
        return n;
    };
    EXPECT_TRUE(eventually([&] { return count() == 40'000; }, 10s)) << count();
    EXPECT_TRUE(h.logHas("[singbox] строка номер 39999"));
}
