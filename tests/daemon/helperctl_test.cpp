// scripts/helperctl.py against the daemon: with --hold its connection, the
// controller after a START, stays open until the tool is interrupted.

#include "tests/daemon/support/helper_daemon.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include <signal.h>

using namespace orbvane::daemon;
using namespace orbvane::daemon::test;
using namespace std::chrono_literals;

TEST(HelperCtl, HoldKeepsTheTunnelUpUntilInterrupted)
{
    // The observer is a second connection to the same daemon, so it sees the tunnel's state and
    // pushes apart from what the tool prints.
    SupportDir dir;
    dir.installStandInEngine();
    HelperDaemon helper({"--support-dir", dir.paths().supportDir});
    auto observer = helper.connect(dir.paths().socketPath());
    ASSERT_TRUE(observer);
    const std::string config = dir.root() + "/config.json";
    std::ofstream(config) << "{}";

    std::mutex mutex;
    std::string output;
    ChildProcess::Options options;
    options.path = "/usr/bin/python3";
    options.args = {orbvane::test::sourceDir() + "/scripts/helperctl.py",
                    "--socket",
                    dir.paths().socketPath(),
                    "START",
                    "ENGINE=singbox",
                    "OWNER=me",
                    "--config",
                    config,
                    "--hold"};
    // The lock is shared with printed() below. Chunks are joined before searching, since a reply
    // may be split across two of them.
    options.onOutput = [&](std::string_view chunk) {
        std::lock_guard guard(mutex);
        output.append(chunk);
    };
    std::string error;
    auto tool = ChildProcess::launch(options, error);
    ASSERT_TRUE(tool) << error;
    const auto printed = [&](const std::string& text) {
        std::lock_guard guard(mutex);
        return output.find(text) != std::string::npos;
    };
    EXPECT_TRUE(eventually([&] { return printed("OK\n\nEV connected\n"); }));
    // The pause gives a tool that leaves right after the reply time to do so; without it STATUS
    // could still answer connected.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(observer->request("STATUS"), "OK\nconnected");

    tool->sendSignal(SIGINT);
    EXPECT_EQ(tool->waitExit(), 0);
    // The controller has gone: the tunnel stops.
    std::optional<std::string> push;
    // Pushes from the start of the tunnel may still be queued, so they are skipped. An empty push
    // also ends the loop, and the comparison below then fails.
    do
        push = observer->nextPush();
    while (push && *push != "EV\ndisconnected");
    EXPECT_EQ(push, "EV\ndisconnected");
    std::lock_guard guard(mutex);
    // rfind() at position 0 matches only at the very start, so the connecting event must come
    // before the reply.
    EXPECT_EQ(output.rfind("EV connecting\nOK\n\nEV connected\n", 0), 0u) << output;
}
