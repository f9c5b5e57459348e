// The daemon program itself: options, start-up, the socket, its lock on
// the folder, its engines' ends and the end on a signal.

#include "tests/daemon/support/helper_daemon.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include <signal.h>
#include <sys/stat.h>

using namespace orbvane::daemon;
using namespace orbvane::daemon::test;
using namespace std::chrono_literals;

namespace {

pid_t engineStartedIn(const SupportDir& dir)
{
    const std::string path = dir.paths().dataDir() + "/standin-engine.pid";
    pid_t pid = 0;
    eventually([&] {
        const std::string text = readFile(path);
        pid = text.empty() ? 0 : static_cast<pid_t>(std::stol(text));
        return pid > 0;
    });
    std::filesystem::remove(path);
    return pid;
}

} // namespace

TEST(HelperProcess, ServesUnprivilegedFolderAndEndsOnSigtermSigintOrSighup)
{
    struct Case {
        int signal;
        const char* reason;
    };
    for (const Case c : {Case{SIGTERM, "SIGTERM"}, Case{SIGINT, "SIGINT"}, Case{SIGHUP, "SIGHUP"}}) {
        SCOPED_TRACE(c.reason);
        SupportDir dir;
        dir.installStandInEngine();
        HelperDaemon helper({"--support-dir", dir.paths().supportDir});
        auto client = helper.connect(dir.paths().socketPath());
        ASSERT_TRUE(client);
        EXPECT_EQ(client->request("STATUS"), "OK\ndisconnected");
        EXPECT_EQ(client->request("NOPE"), "ERR\nunknown command");
        EXPECT_EQ(client->request("BOOTVPNSET\n1"), "ERR\nconnect_before_enabling_boot_vpn");
        const auto logs = client->request("GETLOGS");
        // Compared as a whole, so the log holds the start line and nothing about the requests
        // before it, refused ones included.
        EXPECT_EQ(logs, "OK\n[helper] orbvane-helper started, listening on " + dir.paths().socketPath());

        EXPECT_EQ(client->request(startFrame(standIn("x"))), "OK\n");
        EXPECT_EQ(client->nextPush(), "EV\nconnecting");
        EXPECT_EQ(client->nextPush(), "EV\nconnected");
        // Taken while the engine runs, so that its end can be checked once the daemon is gone.
        const pid_t engine = engineStartedIn(dir);

        helper.signal(c.signal);
        // The order matters to clients: they hear that the tunnel is down before the daemon closes
        // their connection and exits.
        EXPECT_EQ(client->nextPush(), "EV\ndisconnected");
        EXPECT_EQ(helper.exitWithin(5s), 0);
        // Checked without waiting: the daemon may exit only after its engine has ended.
        EXPECT_FALSE(processAlive(engine));
        // Read from the file, as no daemon is left to answer GETLOGS.
        EXPECT_NE(
            readFile(dir.paths().dataDir() + "/helper.log").find(std::string("[helper] Stop: причина=") + c.reason),
            std::string::npos);
    }
}

TEST(HelperProcess, BadOptionsAndUnusableSocketEndWithAMessage)
{
    SupportDir dir;
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // The uids lie just outside the range. Cut to 32 bits, 4294967296 would become 0, which is
    // root, and -1 would become 4294967295, the "no user" value.
    const Case cases[] = {
        {{"--bogus", "x"}, "unknown option --bogus"},
        // uid_t holds 2^32 values, the last of which means "no user".
        {{"--support-dir", dir.paths().supportDir, "--allowed-uid", "4294967295"}, "--allowed-uid takes"},
        {{"--support-dir", dir.paths().supportDir, "--allowed-uid", "4294967296"}, "--allowed-uid takes"},
        {{"--support-dir", dir.paths().supportDir, "--allowed-uid", "-1"}, "--allowed-uid takes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        HelperDaemon helper(c.args);
        // Bad options end with 2, before any serving; a socket that cannot be bound, tested below,
        // ends with 1.
        EXPECT_EQ(helper.exitWithin(3s), 2);
        EXPECT_NE(helper.output().find(c.message), std::string::npos) << helper.output();
    }
    // 2^32 - 2 is the largest uid that names a user, so the daemon must start with it.
    HelperDaemon largestUid({"--support-dir", dir.paths().supportDir, "--allowed-uid", "4294967294"});
    EXPECT_TRUE(largestUid.connect(dir.paths().socketPath()));

    // A folder name of 120 characters makes the socket's path longer than a Unix socket address
    // can hold, which is 108 bytes on Linux.
    HelperDaemon tooLong({"--support-dir", dir.root() + "/" + std::string(120, 'n')});
    EXPECT_EQ(tooLong.exitWithin(3s), 1);
    EXPECT_NE(tooLong.output().find("bind() failed errno="), std::string::npos);
}

TEST(HelperProcess, FoldersGetTheirModesWhateverTheUmask)
{
    SupportDir dir;
    // Neither this folder nor the one inside it exists yet, so the daemon has to create both, and
    // their modes are its own doing.
    const std::string fresh = dir.root() + "/fresh";
    const DaemonPaths paths{fresh + "/support"};
    // A child process inherits the umask. With 0 no permission bits are masked out, so a folder
    // created with too wide a mode would show it. The old value is put back right after the
    // launch, before the test goes on.
    const mode_t old = ::umask(0);
    HelperDaemon helper({"--support-dir", paths.supportDir});
    ::umask(old);
    // An answering socket means start-up has got past creating the folders and the log, so their
    // modes can be read.
    auto client = helper.connect(paths.socketPath());
    ASSERT_TRUE(client);
    EXPECT_EQ(fileMode(fresh), 0755u);
    EXPECT_EQ(fileMode(paths.supportDir), 0755u);
    EXPECT_EQ(fileMode(paths.binDir()), 0755u);
    // The data folder and the log in it are open to their owner alone, while the folders above can
    // be read by everyone.
    EXPECT_EQ(fileMode(paths.dataDir()), 0700u);
    EXPECT_EQ(fileMode(paths.dataDir() + "/helper.log"), 0600u);
}

TEST(HelperProcess, SecondDaemonOnTheSameFolderExits)
{
    SupportDir dir;
    HelperDaemon first({"--support-dir", dir.paths().supportDir});
    // Connecting first makes sure that the first daemon already holds the folder when the second
    // one starts; otherwise either could win.
    auto client = first.connect(dir.paths().socketPath());
    ASSERT_TRUE(client);
    HelperDaemon second({"--support-dir", dir.paths().supportDir});
    const auto status = second.exitWithin(3s);
    // The status is empty if the second daemon is still running, and must not be dereferenced
    // then.
    ASSERT_TRUE(status);
    EXPECT_NE(*status, 0);
    EXPECT_NE(second.output().find("another orbvane-helper already serves " + dir.paths().supportDir),
              std::string::npos)
        << second.output();
    // The first keeps its socket: new clients still reach it.
    EXPECT_EQ(client->request("STATUS"), "OK\ndisconnected");
    // The open connection would survive even if the second daemon had removed or replaced the
    // socket file. A new connection shows that the path still leads to the first.
    Client later(dir.paths().socketPath());
    EXPECT_EQ(later.request("STATUS"), "OK\ndisconnected");
}

// Killed without a chance to stop its engine, the daemon still leaves none
// behind: an engine ends with it, and one that escaped that is ended by
// the next daemon, so exactly one engine runs after a restart.
TEST(HelperProcess, NoEngineOutlivesAKilledDaemon)
{
    struct Case {
        const char* name;
        std::string config;
        // Whether the engine is gone before the restart. If not, the restarted daemon has to find
        // and end it, and say so in its log.
        bool endsWithTheDaemon;
    };
    const Case cases[] = {
        {"engine ends with the daemon", "x", true},
        {"engine that outlived it is ended at the restart", "STANDIN_OUTLIVE_PARENT", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SupportDir dir;
        dir.installStandInEngine();
        pid_t first = 0;
        {
            HelperDaemon helper({"--support-dir", dir.paths().supportDir});
            auto client = helper.connect(dir.paths().socketPath());
            ASSERT_TRUE(client);
            ASSERT_EQ(client->request("BOOTVPNSET\n0"), "OK\n");
            ASSERT_EQ(client->request(startFrame(standIn(c.config))), "OK\n");
            // Turned on after START, because without an earlier connect this request is refused
            // with connect_before_enabling_boot_vpn.
            ASSERT_EQ(client->request("BOOTVPNSET\n1"), "OK\n");
            // Also clears the pid file, so the call after the restart reports the new engine.
            first = engineStartedIn(dir);
            ASSERT_TRUE(processAlive(first));
            // SIGKILL cannot be caught, so none of the daemon's own clean-up runs.
            helper.signal(SIGKILL);
            ASSERT_EQ(helper.exitWithin(3s), -1);
        }
        // The engine's end follows the daemon's after a moment, hence the wait. In the other case
        // the engine must really be alive here, or the restart would have nothing to end.
        if (c.endsWithTheDaemon)
            EXPECT_TRUE(eventually([&] { return !processAlive(first); }, 3s));
        else
            EXPECT_TRUE(processAlive(first));

        // The restarted daemon brings the tunnel back from its boot profile.
        HelperDaemon restarted({"--support-dir", dir.paths().supportDir});
        auto client = restarted.connect(dir.paths().socketPath());
        ASSERT_TRUE(client);
        const pid_t second = engineStartedIn(dir);
        EXPECT_NE(second, first);
        // Together with the next line this shows one engine after the restart: the old one gone,
        // the new one alive.
        EXPECT_TRUE(eventually([&] { return !processAlive(first); }, 3s));
        EXPECT_TRUE(processAlive(second));
        if (!c.endsWithTheDaemon) {
            const auto logs = client->request("GETLOGS");
            ASSERT_TRUE(logs);
            EXPECT_NE(logs->find("[helper] ended the engine an earlier run left (pid " + std::to_string(first) + ")"),
                      std::string::npos)
                << *logs;
        }
        // Turned off before STOP, so that no boot profile asks for the tunnel again.
        EXPECT_EQ(client->request("BOOTVPNSET\n0"), "OK\n");
        EXPECT_EQ(client->request("STOP"), "OK\n");
        // No waiting here: STOP answers once the engine has ended.
        EXPECT_FALSE(processAlive(second));
    }
}

// The processes that run the executable at path now (zombies aside).
std::vector<pid_t> processesRunning(const std::string& path)
{
    std::vector<pid_t> pids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        // Skips entries of /proc that are not processes, such as "self" and "meminfo", which stol
        // below could not turn into a pid.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A process may end between the listing and this read, or its link may be unreadable. With
        // an error code such an entry is passed over instead of throwing.
        std::error_code ec;
        const auto exe = std::filesystem::read_symlink(entry.path() / "exe", ec);
        const auto pid = static_cast<pid_t>(std::stol(name));
        if (!ec && exe == path && processAlive(pid))
            pids.push_back(pid);
    }
    return pids;
}

TEST(HelperProcess, OwnProxyServerComesBackAfterARestart)
{
    struct Case {
        const char* name;
        const char* extra;
        int signal;
    };
    const Case cases[] = {
        {"SIGTERM: the engine ends with the daemon", "", SIGTERM},
        {"SIGKILL: the engine that outlived it is ended by its record", ",\"b\":\"STANDIN_OUTLIVE_PARENT\"", SIGKILL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SupportDir dir;
        dir.installStandInEngine("xray");
        const std::string xray = dir.paths().binDir() + "/xray";
        const int port = freePort();
        const std::string config = "{\"a\":\"STANDIN_LISTEN_TCP=" + std::to_string(port) + "\"" + c.extra + "}";
        {
            HelperDaemon helper({"--support-dir", dir.paths().supportDir});
            auto client = helper.connect(dir.paths().socketPath());
            ASSERT_TRUE(client);
            // CONFIG carries the size of the configuration in bytes, and the text follows after
            // the newline.
            ASSERT_EQ(client->request("SRVSTART\nPORT=" + std::to_string(port) +
                                      "\nCONFIG=" + std::to_string(config.size()) + "\n" + config),
                      "OK\n");
            ASSERT_EQ(client->request("SRVSTATUS"), "OK\nrunning");
            helper.signal(c.signal);
            // Just the end is required, not its status, which differs between a handled SIGTERM
            // and a SIGKILL.
            ASSERT_TRUE(helper.exitWithin(5s));
        }
        HelperDaemon restarted({"--support-dir", dir.paths().supportDir});
        auto client = restarted.connect(dir.paths().socketPath());
        ASSERT_TRUE(client);
        // The socket may answer before the server is back up, so the status is asked for until it
        // says running.
        EXPECT_TRUE(eventually([&] { return client->request("SRVSTATUS") == "OK\nrunning"; }, 10s));
        // Two processes would mean that the old engine still runs beside the new one, none that
        // the new one did not stay up. The wait allows for an old engine that is still ending.
        EXPECT_TRUE(eventually([&] { return processesRunning(xray).size() == 1; }));
        const auto logs = client->request("GETLOGS");
        ASSERT_TRUE(logs);
        EXPECT_NE(logs->find("[selfserver] восстановление сервера после старта демона"), std::string::npos);
        EXPECT_NE(logs->find("[selfserver] сервер поднят на порту " + std::to_string(port)), std::string::npos);
        EXPECT_EQ(client->request("SRVSTOP"), "OK\n");
        // As with STOP, the engine must be gone when the reply arrives.
        EXPECT_TRUE(processesRunning(xray).empty());
    }
}

// A boot profile that is no regular file cannot hold the daemon up before
// its socket exists.
TEST(HelperProcess, BootProfileThatIsNoRegularFileCountsAsAbsent)
{
    struct Case {
        const char* name;
        std::function<void(const std::string& profile, const SupportDir&)> make;
    };
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here. The
    // link leads to a profile that would start a tunnel if it were followed, so the answers below
    // show that the link itself is turned down.
    const Case cases[] = {
        {"FIFO", [](const std::string& profile, const SupportDir&) { ASSERT_EQ(::mkfifo(profile.c_str(), 0600), 0); }},
        {"link to a valid profile",
         [](const std::string& profile, const SupportDir& dir) {
             std::ofstream(dir.root() + "/profile") << startFrame(standIn("x"));
             std::filesystem::create_symlink(dir.root() + "/profile", profile);
         }},
        {"folder", [](const std::string& profile, const SupportDir&) { std::filesystem::create_directory(profile); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SupportDir dir;
        dir.installStandInEngine();
        // The test makes the boot folder itself, since the odd profile has to be in place before
        // the daemon starts and looks for it.
        std::filesystem::create_directory(dir.paths().bootDir());
        ::chmod(dir.paths().bootDir().c_str(), 0700);
        c.make(dir.paths().bootDir() + "/vpn-start", dir);
        HelperDaemon helper({"--support-dir", dir.paths().supportDir});
        // The limits of 3 seconds here and below turn a daemon stuck on the profile into a failed
        // check.
        auto client = helper.connect(dir.paths().socketPath(), 3s);
        ASSERT_TRUE(client) << "no socket";
        // The 0 means that start at boot is off, as if no profile were there; the status confirms
        // that no tunnel was started.
        EXPECT_EQ(client->request("BOOTVPNGET", 3s), "OK\n0\n");
        EXPECT_EQ(client->request("STATUS", 3s), "OK\ndisconnected");
    }
}

// With --tool-dir every system tool runs from that folder by its base name.
TEST(HelperProcess, ToolDirHoldsTheSystemTools)
{
    SupportDir dir;
    dir.installStandInEngine();
    const std::string tools = dir.root() + "/tools";
    std::filesystem::create_directories(tools);
    const std::string called = dir.root() + "/sysctl-called";
    // A script in place of sysctl that writes its arguments to a file. Each run overwrites the
    // file, so the comparison below sees the last call.
    std::ofstream(tools + "/sysctl") << "#!/bin/sh\necho \"$@\" > " << called << "\n";
    ::chmod((tools + "/sysctl").c_str(), 0755);
    HelperDaemon helper({"--support-dir", dir.paths().supportDir, "--tool-dir", tools});
    auto client = helper.connect(dir.paths().socketPath());
    ASSERT_TRUE(client);
    // CONFIG=2 is the length of "{}".
    EXPECT_EQ(client->request("START\nENGINE=singbox\nOWNER=me\nCONFIG=2\n{}"), "OK\n");
    // Read right after the reply, so the tool must have run to its end before START answers. The
    // newline comes from echo.
    EXPECT_EQ(readFile(called), "-w net.inet.ip.portrange.first=32768\n");
    EXPECT_EQ(client->request("STOP"), "OK\n");
}

// A START that names no engine runs Xray with its configuration and
// sing-box with the front end; it connects once Xray's SOCKS port answers.
TEST(HelperProcess, StartWithoutEngineRunsXrayBehindTheFrontEnd)
{
    SupportDir dir;
    dir.installStandInEngine();
    dir.installStandInEngine("xray");
    HelperDaemon helper({"--support-dir", dir.paths().supportDir});
    auto client = helper.connect(dir.paths().socketPath());
    ASSERT_TRUE(client);
    const std::string port = std::to_string(freePort());
    const std::string config = R"({"outbounds":[{"tag":"srv-a","protocol":"vless","settings":{"vnext":[)"
                               R"({"address":"203.0.113.7","port":443}]}}],"_meta_default_server":"a",)"
                               R"("x":"STANDIN_LISTEN_TCP=)" +
                               port + "\"}";
    EXPECT_EQ(
        client->request("START\nOWNER=me\nPORT=" + port + "\nCONFIG=" + std::to_string(config.size()) + "\n" + config),
        "OK\n");
    EXPECT_EQ(client->nextPush(), "EV\nconnecting");
    EXPECT_EQ(client->nextPush(), "EV\nconnected");
    // Xray gets the configuration byte for byte, in a file that its owner alone can read and
    // write.
    EXPECT_EQ(readFile(dir.paths().dataDir() + "/xray-config.json"), config);
    EXPECT_EQ(fileMode(dir.paths().dataDir() + "/xray-config.json"), 0600u);
    // The server's address from Xray's outbound must reach the front end's configuration as a
    // range of one address, /32.
    EXPECT_NE(readFile(dir.paths().dataDir() + "/singbox-config.json").find("\"203.0.113.7/32\""), std::string::npos);
    EXPECT_EQ(client->request("STOP"), "OK\n");
    EXPECT_EQ(client->nextPush(), "EV\ndisconnected");
}

// The daemon runs its engines as root: a START whose configuration names a
// log file of the user's choosing leaves nothing there, and the engine is
// told no path outside the support folder.
TEST(HelperProcess, StartNamingALogFileElsewhereWritesNothingThere)
{
    SupportDir dir;
    dir.installStandInEngine();
    HelperDaemon helper({"--support-dir", dir.paths().supportDir});
    auto client = helper.connect(dir.paths().socketPath());
    ASSERT_TRUE(client);
    const std::string evil = dir.root() + "/evil";
    // STANDIN_PRINT_CONFIG makes the engine save and print the configuration it was given, so the
    // test sees what the daemon passed on and not what the client sent.
    ASSERT_EQ(client->request(startFrame(R"({"log":{"output":")" + evil + R"("},"standin":"STANDIN_PRINT_CONFIG"})")),
              "OK\n");
    std::string got;
    ASSERT_TRUE(eventually([&] {
        got = readFile(dir.paths().dataDir() + "/standin-got-singbox-config.json");
        return !got.empty();
    }));
    // No path outside the support folder is left, and the next check shows that the log output was
    // pointed at singbox.log in the data folder, not merely dropped.
    EXPECT_EQ(pathsOutside(got, dir.paths().supportDir), std::vector<std::string>{});
    EXPECT_NE(got.find(dir.paths().dataDir() + "/singbox.log"), std::string::npos) << got;

    // The engine says so itself.
    EXPECT_TRUE(eventually([&] {
        const auto logs = client->request("GETLOGS");
        // In the log the configuration stands on one line, with a space for each line break: a
        // break and two spaces of indentation make the three before "log", a break and four the
        // five before "output". A failed GETLOGS counts as not yet.
        return logs && logs->find(R"([singbox] standin engine config: {   "log": {     "output": ")" +
                                  dir.paths().dataDir() + "/singbox.log\"") != std::string::npos;
    }));

    // A field that names a file elsewhere is refused, and the log says why.
    const std::string cache = R"({"experimental":{"cache_file":{"path":")" + evil + R"("}}})";
    // Unlike the log output, which is replaced, this path makes the whole START fail. The reply
    // gives a general code; the log names the field and the path.
    EXPECT_EQ(client->request(startFrame(cache)), "ERR\nconfig_refused");
    const auto logs = client->request("GETLOGS");
    ASSERT_TRUE(logs);
    EXPECT_NE(logs->find("[helper] Start: configuration refused: experimental.cache_file.path names \"" + evil + "\""),
              std::string::npos);
    EXPECT_EQ(client->request("STOP"), "OK\n");
    // Checked after STOP, when the engine can no longer write, so the result covers both requests.
    EXPECT_FALSE(std::filesystem::exists(evil));
}
