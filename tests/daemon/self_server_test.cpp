// The own proxy server with the stand-in engine as Xray: start, stop,
// status, the supervision tick, the restore after a daemon restart and the
// key pair.

#include "daemon/self_server.h"
#include "daemon/system/posix_command_runner.h"

#include "tests/daemon/support/own_server_harness.h"
#include "tests/daemon/support/recording_tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <signal.h>
#include <stdlib.h>

using namespace orbvane::daemon;
using namespace orbvane::daemon::test;
using namespace std::chrono_literals;

namespace {

std::string listening(int port)
{
    return standIn("STANDIN_LISTEN_TCP=" + std::to_string(port));
}

} // namespace

TEST(SelfServer, StartWritesOwnerOnlyFilesAndRuns)
{
    OwnServerFixture f;
    const int port = freePort();
    EXPECT_EQ(f.own.proxy.status(), "stopped");
    ASSERT_EQ(f.own.proxy.start(listening(port), port), "");
    EXPECT_EQ(f.own.proxy.status(), "running");
    EXPECT_EQ(readFile(f.runFile("self-server.json")), listening(port));
    EXPECT_EQ(readFile(f.runFile("self-server.wanted")), std::to_string(port));
    EXPECT_EQ(fileMode(f.runFile("self-server.json")), 0600u);
    EXPECT_EQ(fileMode(f.runFile("self-server.wanted")), 0600u);
    EXPECT_TRUE(f.logHas("[selfserver] сервер поднят на порту " + std::to_string(port)));
    // The engine's own output is logged, with the asset folder it was given.
    EXPECT_TRUE(eventually([&] { return f.logHas("[selfserver] asset folder " + f.dir.paths().binDir()); }));
    EXPECT_FALSE(HeldPort(port, PortProtocol::Tcp).held());

    // Its own port again: the old engine is ended before the check.
    const pid_t first = f.takeEnginePid();
    ASSERT_EQ(f.own.proxy.start(listening(port), port), "");
    EXPECT_FALSE(processAlive(first));
    EXPECT_EQ(f.own.proxy.status(), "running");

    f.own.proxy.stop();
    EXPECT_EQ(f.own.proxy.status(), "stopped");
    EXPECT_FALSE(std::filesystem::exists(f.runFile("self-server.wanted")));
    EXPECT_TRUE(f.logHas("[selfserver] сервер остановлен"));
    EXPECT_TRUE(f.own.runner.calls().empty()); // no socketfilterfw here
}

TEST(SelfServer, RefusedStarts)
{
    OwnServerFixture f(OwnServerTimings{.startCheck = 3000ms});
    const int port = freePort();
    ASSERT_EQ(f.own.proxy.start(listening(port), port), "");
    const pid_t running = f.takeEnginePid();

    // A port outside 1..65535 changes nothing.
    for (const std::int64_t bad : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{65536}, std::int64_t{70000}}) {
        EXPECT_EQ(f.own.proxy.start("{}", bad), "start_failed") << bad;
        EXPECT_TRUE(processAlive(running));
        EXPECT_EQ(readFile(f.runFile("self-server.json")), listening(port));
    }

    // Another program's port: the running server is stopped, its marker kept.
    const int otherPort = freePort();
    const HeldPort other(otherPort, PortProtocol::Tcp);
    ASSERT_TRUE(other.held());
    EXPECT_EQ(f.own.proxy.start(listening(otherPort), otherPort), "port_busy");
    EXPECT_TRUE(f.logHas("[selfserver] порт " + std::to_string(otherPort) + " занят другой программой"));
    EXPECT_FALSE(processAlive(running));
    EXPECT_EQ(f.own.proxy.status(), "stopped");
    EXPECT_EQ(readFile(f.runFile("self-server.wanted")), std::to_string(port));

    // An engine that dies at once: the new configuration stays for the next
    // daemon start, as does the marker of the earlier success.
    EXPECT_EQ(f.own.proxy.start(standIn("STANDIN_DIE_AFTER_MS=0"), port), "start_failed");
    EXPECT_TRUE(f.logHas("[selfserver] xray умер сразу после старта (конфиг?)"));
    EXPECT_EQ(readFile(f.runFile("self-server.json")), standIn("STANDIN_DIE_AFTER_MS=0"));
    EXPECT_EQ(readFile(f.runFile("self-server.wanted")), std::to_string(port));
    EXPECT_EQ(f.own.proxy.status(), "stopped");

    // No engine at all.
    std::filesystem::remove(f.dir.paths().binDir() + "/xray");
    EXPECT_EQ(f.own.proxy.start("{}", port), "start_failed");
    EXPECT_TRUE(f.logHas("[selfserver] xray не запустился: No such file or directory"));
}

TEST(SelfServer, SupervisionRestartsADeadEngine)
{
    OwnServerFixture f;
    const int port = freePort();
    ASSERT_EQ(f.own.proxy.start(listening(port), port), "");
    const pid_t first = f.takeEnginePid();
    f.clock.advance(5s); // alive: nothing happens
    EXPECT_FALSE(f.logHas("[selfserver] процесс умер — перезапуск"));

    ::kill(first, SIGKILL);
    ASSERT_TRUE(eventually([&] { return f.own.proxy.status() == "stopped"; }));
    f.clock.advance(4999ms);
    EXPECT_EQ(f.own.proxy.status(), "stopped");
    f.clock.advance(1ms);
    EXPECT_TRUE(f.logHas("[selfserver] процесс умер — перезапуск"));
    EXPECT_EQ(f.own.proxy.status(), "running");
    const pid_t second = f.takeEnginePid();
    EXPECT_NE(second, first);

    // After a stop the watch is gone: a dead engine stays dead.
    f.own.proxy.stop();
    f.log.clear();
    f.clock.advance(10s);
    EXPECT_FALSE(f.logHas("[selfserver] процесс умер — перезапуск"));
    EXPECT_EQ(f.own.proxy.status(), "stopped");
}

TEST(SelfServer, RestoreReadsTheMarker)
{
    struct Case {
        const char* name;
        std::string marker; // %P stands for the port
        bool restores;
    };
    const Case cases[] = {
        {"the port alone", "%P", true}, {"blanks around and a line end", "  %P \n", true},
        {"a plus sign", "+%P", true},   {"a letter among the digits", "1a%P", false},
        {"empty", "", false},           {"blanks only", " \n", false},
        {"port 0", "0", false},         {"beyond 65535", "70000", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OwnServerFixture f;
        const int port = freePort();
        std::string marker = c.marker;
        if (const auto at = marker.find("%P"); at != std::string::npos)
            marker.replace(at, 2, std::to_string(port));
        std::ofstream(f.runFile("self-server.wanted")) << marker;
        std::ofstream(f.runFile("self-server.json")) << listening(port);
        f.own.proxy.restoreIfWanted();
        EXPECT_EQ(f.own.proxy.status(), c.restores ? "running" : "stopped");
        EXPECT_EQ(f.logHas("[selfserver] восстановление сервера после старта демона"), c.restores);
    }

    // Without a configuration nothing is restored.
    OwnServerFixture f;
    std::ofstream(f.runFile("self-server.wanted")) << freePort();
    f.own.proxy.restoreIfWanted();
    EXPECT_EQ(f.own.proxy.status(), "stopped");
    EXPECT_TRUE(f.log.lines().empty());
}

TEST(SelfServer, RestoreEndsOnlyItsOwnLeftoverEngine)
{
    OwnServerFixture f;
    const int port = freePort();
    ASSERT_EQ(f.own.proxy.start(listening(port), port), "");
    const pid_t leftover = f.takeEnginePid();

    // A second server on the same folder plays the next daemon: the engine
    // of the first still holds the port, and the record proves it is ours.
    {
        RecordingRunner runner;
        SelfServer next(f.dir.folder(), f.log, runner, SystemTools::fromDir("/nonexistent"), f.clock);
        next.restoreIfWanted();
        EXPECT_TRUE(f.logHas("[selfserver] порт занят — добиваем осиротевший xray"));
        EXPECT_FALSE(processAlive(leftover));
        EXPECT_EQ(next.status(), "running");
        next.stop();
    }

    // A port held by another program: the record names no such process, so
    // nothing is ended and the start answers port_busy.
    const HeldPort other(port, PortProtocol::Tcp);
    ASSERT_TRUE(other.held());
    std::ofstream(f.runFile("self-server.wanted")) << port;
    f.log.clear();
    f.own.proxy.restoreIfWanted();
    EXPECT_TRUE(f.logHas("[selfserver] порт занят — добиваем осиротевший xray"));
    EXPECT_TRUE(f.logHas("[selfserver] порт " + std::to_string(port) + " занят другой программой"));
    EXPECT_EQ(f.own.proxy.status(), "stopped");
}

TEST(SelfServer, FirewallIsOpenedWhenItsToolExists)
{
    OwnServerFixture f;
    RecordingTools tools({"socketfilterfw"});
    PosixCommandRunner runner;
    SelfServer server(f.dir.folder(), f.log, runner, tools.tools(), f.clock);
    const int port = freePort();
    ASSERT_EQ(server.start(listening(port), port), "");
    const std::string xray = f.dir.paths().binDir() + "/xray";
    EXPECT_EQ(tools.log(), "socketfilterfw --add " + xray + "\nsocketfilterfw --unblockapp " + xray + "\n");
    server.stop();
}

TEST(SelfServer, KeyPairs)
{
    OwnServerFixture f;
    const auto keys = f.own.proxy.genKeys();
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->privateKey.size(), 44u);
    EXPECT_EQ(keys->publicKey.size(), 44u);
    EXPECT_NE(keys->privateKey, keys->publicKey);

    ::setenv("STANDIN_KEYGEN", "bad", 1);
    EXPECT_EQ(f.own.proxy.genKeys(), std::nullopt);
    ::unsetenv("STANDIN_KEYGEN");

    std::filesystem::remove(f.dir.paths().binDir() + "/xray");
    EXPECT_EQ(f.own.proxy.genKeys(), std::nullopt);
    EXPECT_TRUE(f.logHas("[selfserver] x25519: не запустился: No such file or directory"));
}
