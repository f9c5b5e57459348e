// The daemon program itself: options, start-up, the socket and the end on
// SIGTERM.

#include "daemon/child_process.h"

#include "tests/daemon/support/daemon_test_support.h"

#include <gtest/gtest.h>

#include <signal.h>

using namespace orbvane::daemon;
using namespace orbvane::daemon::test;
using namespace std::chrono_literals;

namespace {

std::string helperPath()
{
    return std::string(ORBVANE_TEST_ENGINES_DIR) + "/../orbvane-helper";
}

std::unique_ptr<ChildProcess> launchHelper(const std::vector<std::string>& args, std::string* output = nullptr)
{
    std::string error;
    ChildProcess::Options options;
    options.path = helperPath();
    options.args = args;
    if (output)
        options.onOutput = [output](std::string_view chunk) { output->append(chunk); };
    auto child = ChildProcess::launch(options, error);
    EXPECT_TRUE(child) << error;
    return child;
}

} // namespace

TEST(HelperProcess, ServesUnprivilegedFolderAndEndsOnSigterm)
{
    SupportDir dir;
    dir.installStandInEngine();
    auto helper = launchHelper({"--support-dir", dir.paths().supportDir});
    ASSERT_TRUE(helper);
    std::unique_ptr<Client> client;
    ASSERT_TRUE(eventually([&] {
        client = std::make_unique<Client>(dir.paths().socketPath());
        return client->connected();
    }));
    EXPECT_EQ(client->request("STATUS"), "OK\ndisconnected");
    EXPECT_EQ(client->request("NOPE"), "ERR\nunknown command");
    EXPECT_EQ(client->request("BOOTVPNSET\n1"), "ERR\nconnect_before_enabling_boot_vpn");
    const auto logs = client->request("GETLOGS");
    EXPECT_EQ(logs, "OK\n[helper] orbvane-helper started, listening on " + dir.paths().socketPath());

    EXPECT_EQ(client->request(startFrame("x")), "OK\n");
    EXPECT_EQ(client->nextPush(), "EV\nconnecting");
    EXPECT_EQ(client->nextPush(), "EV\nconnected");
    const pid_t engine = std::stoi(readFile(dir.paths().dataDir() + "/standin-engine.pid"));

    helper->sendSignal(SIGTERM);
    EXPECT_EQ(client->nextPush(), "EV\ndisconnected");
    EXPECT_EQ(helper->waitExit(), 0);
    EXPECT_NE(::kill(engine, 0), 0);
    EXPECT_NE(readFile(dir.paths().dataDir() + "/helper.log").find("[helper] Stop: причина=SIGTERM"),
              std::string::npos);
}

TEST(HelperProcess, BadOptionsAndUnusableSocketEndWithAMessage)
{
    std::string output;
    auto helper = launchHelper({"--bogus", "x"}, &output);
    ASSERT_TRUE(helper);
    EXPECT_EQ(helper->waitExit(), 2);
    helper->drainOutput();
    EXPECT_NE(output.find("unknown option --bogus"), std::string::npos);

    SupportDir dir;
    output.clear();
    auto tooLong = launchHelper({"--support-dir", dir.root() + "/" + std::string(120, 'n')}, &output);
    ASSERT_TRUE(tooLong);
    EXPECT_EQ(tooLong->waitExit(), 1);
    tooLong->drainOutput();
    EXPECT_NE(output.find("bind() failed errno="), std::string::npos);
}
