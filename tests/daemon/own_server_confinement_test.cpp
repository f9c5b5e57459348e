// The own servers' engines run as root on the user's configurations: what
// they may write and read is confined on every start, the restore after a
// daemon restart included.

#include "tests/daemon/support/own_server_harness.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace orbvane::daemon;
using namespace orbvane::daemon::test;

namespace {

using Json = nlohmann::json;

// One of the two servers as the tests drive it.
struct ServerCase {
    const char* name;
    const char* tag;
    const char* configName;
    const char* markerName;
    // The log field (a JSON pointer) and the file the daemon gives it.
    const char* logField;
    const char* logFile;
    // The stand-in's word that holds the server's port.
    const char* holdWord;
    std::function<OwnServer&(OwnServerFixture&)> server;
    std::function<std::string(OwnServerFixture&, const std::string& config, int port)> start;
    std::function<std::string(int port)> marker;
};

const ServerCase kServers[] = {
    {"proxy server", "selfserver", "self-server.json", "self-server.wanted", "/log/error", "self-server-error.log",
     "STANDIN_LISTEN_TCP=", [](OwnServerFixture& f) -> OwnServer& { return f.own.proxy; },
     [](OwnServerFixture& f, const std::string& config, int port) { return f.own.proxy.start(config, port); },
     [](int port) { return std::to_string(port); }},
    {"WireGuard server", "wgserver", "self-server-wg.json", "self-server-wg.wanted", "/log/output",
     "self-server-wg.log", "STANDIN_LISTEN_UDP=", [](OwnServerFixture& f) -> OwnServer& { return f.own.wireGuard; },
     [](OwnServerFixture& f, const std::string& config, int port) {
         return f.own.wireGuard.start(config, port, "", "10.66.0.0/24", true);
     },
     [](int port) { return std::to_string(port) + "\n\n10.66.0.0/24\n1"; }},
};

// A configuration whose log field names path, and which holds the port.
std::string withLog(const ServerCase& server, const std::string& path, int port)
{
    Json config;
    config[Json::json_pointer(server.logField)] = path;
    config["standin"] = server.holdWord + std::to_string(port);
    return config.dump();
}

// What the engine got, once it got it.
std::string engineGot(const OwnServerFixture& f, const ServerCase& server)
{
    const std::string path = f.runFile(std::string("standin-got-") + server.configName);
    std::string got;
    eventually([&] {
        got = readFile(path);
        return !got.empty();
    });
    return got;
}

} // namespace

TEST(OwnServerConfinement, LogsGoToTheRunFolderOnStartAndOnRestore)
{
    for (const auto& server : kServers) {
        SCOPED_TRACE(server.name);
        OwnServerFixture f;
        const int port = freePort();
        const std::string evil = f.dir.root() + "/evil";
        const std::string expectedLog = f.dir.paths().dataDir() + "/" + server.logFile;

        ASSERT_EQ(server.start(f, withLog(server, evil, port), port), "");
        std::string got = engineGot(f, server);
        EXPECT_EQ(Json::parse(got).at(Json::json_pointer(server.logField)), expectedLog);
        EXPECT_EQ(pathsOutside(got, f.dir.paths().supportDir), std::vector<std::string>{});
        EXPECT_EQ(readFile(f.runFile(server.configName)), got) << "what is kept is what the engine got";
        server.server(f).stop();
        std::filesystem::remove(f.runFile(std::string("standin-got-") + server.configName));

        // A configuration an earlier daemon kept as it came is confined
        // when the server is brought back.
        std::ofstream(f.runFile(server.configName)) << withLog(server, evil, port);
        std::ofstream(f.runFile(server.markerName)) << server.marker(port);
        server.server(f).restoreIfWanted();
        EXPECT_EQ(server.server(f).status(), "running");
        got = engineGot(f, server);
        EXPECT_EQ(Json::parse(got).at(Json::json_pointer(server.logField)), expectedLog);
        server.server(f).stop();
        EXPECT_FALSE(std::filesystem::exists(evil));
    }
}

TEST(OwnServerConfinement, RefusedConfigurationLeavesTheRunningServerAndIsNotRestored)
{
    // Each engine finds a field of its own kind to refuse.
    const std::string refused = R"({"outbounds":[{"type":"tor","executable_path":"/bin/sh"}],)"
                                R"("inbounds":[{"listen":"/etc/x.sock"}]})";
    for (const auto& server : kServers) {
        SCOPED_TRACE(server.name);
        OwnServerFixture f;
        const int port = freePort();
        const bool proxy = std::string(server.tag) == "selfserver";
        const std::string line =
            std::string("[") + server.tag + "] configuration refused: " +
            (proxy ? R"(inbounds[0].listen names "/etc/x.sock" to write, outside )" + f.dir.paths().dataDir()
                   : R"(outbounds[0].executable_path names "/bin/sh" to run, outside )" + f.dir.paths().binDir());
        ASSERT_EQ(server.start(f, withLog(server, "", port), port), "");
        const pid_t running = f.takeEnginePid();
        const std::string kept = readFile(f.runFile(server.configName));

        EXPECT_EQ(server.start(f, refused, port), "config_refused");
        EXPECT_TRUE(f.logHas(line));
        EXPECT_EQ(server.server(f).status(), "running");
        EXPECT_TRUE(processAlive(running));
        EXPECT_EQ(readFile(f.runFile(server.configName)), kept);
        server.server(f).stop();

        std::ofstream(f.runFile(server.configName)) << refused;
        std::ofstream(f.runFile(server.markerName)) << server.marker(port);
        f.log.clear();
        server.server(f).restoreIfWanted();
        EXPECT_EQ(server.server(f).status(), "stopped");
        EXPECT_TRUE(f.logHas(line));
    }
}
