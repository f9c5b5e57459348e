// The daemon runs as root and trusts only what nobody else can change: a
// support folder, bin/, run/ or run/boot/ that another user owns or may
// write, or that is a link, stops it at start; an engine that is not a
// root-owned (or own) regular file nobody else may write is never run; and
// no file is written through a link.

#include "tests/daemon/support/helper_daemon.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace orbvane::daemon;
using namespace orbvane::daemon::test;
using namespace std::chrono_literals;

namespace {

// Chooses which checks a case gets: the first value ends the case once the daemon has exited,
// while the other two go on to connect a client and send a START.
enum class Outcome {
    // The daemon exits non-zero at start with a message naming the path.
    RefusesToStart,
    // The daemon serves, but a START fails and the log says why.
    RefusesTheEngine,
    // The daemon serves and starts the engine.
    Serves,
};

// Moves the real folder to target and leaves a link in its place. Contents, owner and mode stay as
// they were, so the link is the only thing the daemon can object to.
void replaceWithLink(const std::string& path, const std::string& target)
{
    std::filesystem::rename(path, target);
    std::filesystem::create_directory_symlink(target, path);
}

} // namespace

// Each row of the table changes one thing in a fresh support folder, then a real daemon is started
// on it and checked against the expected outcome. The last two rows are the counterparts that must
// still work.
TEST(SupportFolder, OnlyWhatNobodyElseCanChangeIsTrusted)
{
    // Giving a file to another user takes root, so without it the test is skipped rather than
    // failed.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the cases give folders and engines to a second user";
    const auto other = throwawayUser();
    ASSERT_TRUE(other) << "could not add the user orbvane-test";

    struct Case {
        const char* name;
        std::function<std::string(const SupportDir&)> setUp; // the path the outcome names
        Outcome outcome;
        // Matched as a piece of the message right after the path, so a row may give only its
        // start, as "is owned by uid" does.
        std::string reason;
    };
    auto chownTo = [&](const std::string& path) {
        // lchown changes the path itself and would not follow a link to its target.
        EXPECT_EQ(::lchown(path.c_str(), *other, *other), 0) << path;
        return path;
    };
    const Case cases[] = {
        {"support folder of another user", [&](const SupportDir& d) { return chownTo(d.paths().supportDir); },
         Outcome::RefusesToStart, "is owned by uid " + std::to_string(*other)},
        {"bin/ of another user", [&](const SupportDir& d) { return chownTo(d.paths().binDir()); },
         Outcome::RefusesToStart, "is owned by uid"},
        {"run/ of another user", [&](const SupportDir& d) { return chownTo(d.paths().dataDir()); },
         Outcome::RefusesToStart, "is owned by uid"},
        {"run/boot/ of another user",
         [&](const SupportDir& d) {
             // The folder has to exist before it can be given away; create_directory does no harm
             // if it is already there.
             std::filesystem::create_directory(d.paths().bootDir());
             return chownTo(d.paths().bootDir());
         },
         Outcome::RefusesToStart, "is owned by uid"},
        {"support folder writable by its group",
         [](const SupportDir& d) {
             ::chmod(d.paths().supportDir.c_str(), 0775);
             return d.paths().supportDir;
         },
         Outcome::RefusesToStart, "is writable by group or others"},
        {"run/ writable by everyone",
         [](const SupportDir& d) {
             ::chmod(d.paths().dataDir().c_str(), 0777);
             return d.paths().dataDir();
         },
         Outcome::RefusesToStart, "is writable by group or others"},
        {"bin/ a link to a folder of ours",
         [](const SupportDir& d) {
             // The target lies under the test's own root, so it is removed with the rest at the
             // end.
             replaceWithLink(d.paths().binDir(), d.root() + "/elsewhere");
             return d.paths().binDir();
         },
         Outcome::RefusesToStart, "is a symbolic link"},
        {"run/ a link to a folder of ours",
         [](const SupportDir& d) {
             replaceWithLink(d.paths().dataDir(), d.root() + "/elsewhere");
             return d.paths().dataDir();
         },
         Outcome::RefusesToStart, "is a symbolic link"},
        {"run/boot/ a link",
         [](const SupportDir& d) {
             std::filesystem::create_directory(d.root() + "/elsewhere");
             std::filesystem::create_directory_symlink(d.root() + "/elsewhere", d.paths().bootDir());
             return d.paths().bootDir();
         },
         Outcome::RefusesToStart, "is a symbolic link"},
        {"bin/ a file",
         [](const SupportDir& d) {
             std::filesystem::remove_all(d.paths().binDir());
             std::ofstream(d.paths().binDir()) << "not a folder";
             return d.paths().binDir();
         },
         Outcome::RefusesToStart, "is not a folder"},
        {"engine of another user", [&](const SupportDir& d) { return chownTo(d.paths().binDir() + "/sing-box"); },
         Outcome::RefusesTheEngine, "is owned by uid " + std::to_string(*other)},
        {"engine writable by its group",
         [](const SupportDir& d) {
             ::chmod((d.paths().binDir() + "/sing-box").c_str(), 0775);
             return d.paths().binDir() + "/sing-box";
         },
         Outcome::RefusesTheEngine, "is writable by group or others"},
        {"engine a link to a trusted engine",
         [](const SupportDir& d) {
             const std::string engine = d.paths().binDir() + "/sing-box";
             // The engine keeps its owner and mode when moved, so only the link in its old place
             // can cause the refusal.
             std::filesystem::rename(engine, d.root() + "/engine");
             std::filesystem::create_symlink(d.root() + "/engine", engine);
             return engine;
         },
         Outcome::RefusesTheEngine, "is a symbolic link"},
        {"engine owned by root, everything in order",
         [](const SupportDir& d) { return d.paths().binDir() + "/sing-box"; }, Outcome::Serves, ""},
        {"log file a link to a file elsewhere",
         [](const SupportDir& d) {
             std::ofstream(d.root() + "/precious") << "precious\n";
             std::filesystem::create_symlink(d.root() + "/precious", d.paths().dataDir() + "/helper.log");
             // Names the link's target instead of the link, because the check at the end of the
             // loop reads this file to see that nothing was written through.
             return d.root() + "/precious";
         },
         Outcome::Serves, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SupportDir dir;
        // The engine goes in before setUp, since several rows change, move or delete it.
        dir.installStandInEngine();
        const std::string named = c.setUp(dir);
        // Declared after dir, so it is destroyed first: the daemon is killed before its support
        // folder is removed.
        HelperDaemon helper({"--support-dir", dir.paths().supportDir});
        ASSERT_TRUE(helper.started());
        if (c.outcome == Outcome::RefusesToStart) {
            const auto status = helper.exitWithin(3s);
            // Both a daemon still running after three seconds (no status) and one that ended with
            // 0 fail here.
            EXPECT_TRUE(status && *status != 0) << "the daemon did not stop with a failure";
            // The path and the reason must stand together, as in "<path of run/> is a symbolic
            // link", so a complaint about some other folder does not pass.
            EXPECT_NE(helper.output().find(named + " " + c.reason), std::string::npos) << helper.output();
            // No socket may be left, which shows that the refusal came before the daemon offered
            // its service.
            EXPECT_FALSE(std::filesystem::exists(dir.paths().socketPath()));
            continue;
        }
        auto client = helper.connect(dir.paths().socketPath());
        ASSERT_TRUE(client);
        const auto reply = client->request(startFrame(standIn("x")));
        ASSERT_TRUE(reply);
        if (c.outcome == Outcome::RefusesTheEngine) {
            // rfind with position 0 can match only at the very start, so this tests for a prefix.
            EXPECT_EQ(reply->rfind("ERR\nlaunch failed: ", 0), 0u) << *reply;
            EXPECT_NE(reply->find(c.reason), std::string::npos) << *reply;
            const auto logs = client->request("GETLOGS");
            ASSERT_TRUE(logs);
            // The reply is checked for the reason alone, while the log line must also name the
            // engine's full path.
            EXPECT_NE(logs->find("[helper] engine " + named + " " + c.reason), std::string::npos) << *logs;
            // The daemon has to keep answering after the refused start, with the failure visible
            // in its status.
            EXPECT_EQ(client->request("STATUS"), "OK\nerror");
        } else {
            EXPECT_EQ(*reply, "OK\n");
            EXPECT_TRUE(
                eventually([&] { return std::filesystem::exists(dir.paths().dataDir() + "/standin-engine.pid"); }));
            if (named == dir.root() + "/precious") {
                // An exact comparison catches appended log lines as well as a truncated file.
                EXPECT_EQ(readFile(named), "precious\n");
            }
            EXPECT_EQ(client->request("STOP"), "OK\n");
        }
    }
}
