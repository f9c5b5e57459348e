// devtool runner-call: one call on the runner's channel, its answer as JSON,
// status events, and the exit codes of errors.
#include "tests/support/recording_daemon.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devtool_runner.h"

#include <QDir>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

using namespace orbvane::test;

namespace {

// gtest builds a new fixture for each test, so folders, daemon and recorded requests carry nothing
// over from one test to the next.
class RunnerCallTest : public ::testing::Test {
protected:
    QProcessEnvironment environment() const
    {
        auto env = QProcessEnvironment::systemEnvironment();
        // Settings are looked up in a temporary folder, and the two variables below are dropped,
        // so the session running the tests cannot change their outcome.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.remove(QStringLiteral("ORBVANE_SUPPORT_DIR"));
        env.remove(QStringLiteral("ORBVANE_INSTALL_ROOT"));
        return env;
    }
    DevtoolResult runnerCall(const QStringList& args)
    {
        // The support folder goes before the caller's arguments; an empty list therefore still
        // names a folder but no method.
        return runDevtool(QStringList{QStringLiteral("runner-call"), QStringLiteral("--support-dir"), support.path()} +
                              args,
                          {}, environment());
    }

    TempDir home;
    TempDir support;
    // Declared after support, whose path its initializer reads; the reverse order of destruction
    // also ends the daemon before its folder.
    RecordingDaemon daemon{support.filePath(QStringLiteral("helper.sock")).toStdString()};
};

} // namespace

TEST_F(RunnerCallTest, PrintsTheAnswerAsJson)
{
    // The OK line is stripped and the rest converted per method: plain text keeps its final
    // newline ("0\n"), the key pair's two lines become two named fields, and nothing after OK
    // prints null.
    const struct {
        const char* method;
        std::string reply;
        const char* printed;
    } cases[] = {
        {"getStatus", "OK\nconnected", "\"connected\"\n"},
        {"getBootVpn", "OK\n0\n", "\"0\\n\"\n"},
        {"selfServerGenKeys", "OK\npriv\npub", "{\"privateKey\":\"priv\",\"publicKey\":\"pub\"}\n"},
        {"stopVpn", "OK\n", "null\n"},
        {"isIgnoringBatteryOptimizations", "", "true\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        daemon.queueReplies({c.reply});
        const auto result = runnerCall({QString::fromLatin1(c.method)});
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_EQ(result.out, QString::fromUtf8(c.printed));
    }
}

TEST_F(RunnerCallTest, SendsTheArgumentsGivenAsJson)
{
    const auto result = runnerCall({QStringLiteral("startSelfServerWg"),
                                    QStringLiteral(R"({"config":"{}","port":51821,"allowLan":false,"lan":"x"})")});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, QStringLiteral("null\n"));
    // The false flag becomes 0, the network that was not given stays an empty field, and the
    // config comes last, after its length: 2 for "{}".
    EXPECT_EQ(daemon.requests(),
              std::vector<std::string>{"WGSTART\nPORT=51821\nLAN=x\nWGNET=\nALLOWLAN=0\nCONFIG=2\n{}"});
}

TEST_F(RunnerCallTest, ListensToTheStatusStreamWhileItStays)
{
    // Started directly instead of through runnerCall, because the daemon has to send events while
    // the tool is still running.
    QProcess tool;
    tool.setProcessEnvironment(environment());
    // The path is relative to the working directory, so the tests must run from the folder that
    // holds bin.
    tool.start(QDir::current().filePath(QStringLiteral("bin/orbvane-devtool")),
               {QStringLiteral("runner-call"), QStringLiteral("--support-dir"), support.path(),
                QStringLiteral("--listen-status"), QStringLiteral("--stay"), QStringLiteral("3000"),
                QStringLiteral("startVpn"), QStringLiteral(R"({"config":"{}","engine":"singbox","ownerSlot":"s1"})")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !daemon.requests().empty(); }, 10000));
    QByteArray out;
    // Reading drains the pipe, so the pieces are gathered in out. Waiting for null before sending
    // events fixes the order that the final comparison expects.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            out += tool.readAllStandardOutput();
            return out.contains("null\n");
        },
        10000));
    daemon.send("EV\nconnecting");
    daemon.send("EV\nconnected");
    ASSERT_TRUE(tool.waitForFinished(10000));
    out += tool.readAllStandardOutput();
    EXPECT_EQ(tool.exitCode(), 0);
    EXPECT_EQ(out, "null\n{\"status\":\"connecting\"}\n{\"status\":\"connected\"}\n");
    // Only the head of the request is compared. The port and split mode were not among the
    // arguments, so the tool fills them in.
    EXPECT_TRUE(daemon.requests().front().starts_with("START\nPORT=10808\nOWNER=s1\nSPLITMODE=none\nENGINE=singbox\n"));
}

TEST_F(RunnerCallTest, ErrorsGoToStderrWithTheirExitCodes)
{
    // The raw string leaves \n to the JSON parser, which makes it a real line break. In a request
    // built of lines that would add a second PORT line, so the call must fail before anything
    // reaches the daemon.
    auto result =
        runnerCall({QStringLiteral("startVpn"), QStringLiteral(R"({"config":"{}","ownerSlot":"s1\nPORT=1"})")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.out.isEmpty());
    EXPECT_EQ(result.err,
              QStringLiteral("{\"code\":\"start_failed\",\"message\":\"invalid_request\",\"details\":null}\n"));
    EXPECT_TRUE(daemon.requests().empty());

    // A method the tool does not carry out has its own code, 3; code 2 below covers arguments that
    // do not parse and a missing method.
    result = runnerCall({QStringLiteral("setFloatingWidget"), QStringLiteral(R"({"enabled":true})")});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_TRUE(result.err.contains(QStringLiteral("setFloatingWidget"))) << result.err.toStdString();

    result = runnerCall({QStringLiteral("startVpn"), QStringLiteral("{not json")});
    EXPECT_EQ(result.exitCode, 2);
    result = runnerCall({});
    EXPECT_EQ(result.exitCode, 2);
}

TEST_F(RunnerCallTest, TheSupportFolderMayComeFromTheEnvironmentOrTheGlobalOption)
{
    TempDir empty;
    auto env = environment();
    // Set after environment(), which removes this variable.
    env.insert(QStringLiteral("ORBVANE_SUPPORT_DIR"), empty.path());
    // A folder without a daemon: the start cannot reach one.
    auto result = runDevtool(
        {QStringLiteral("runner-call"), QStringLiteral("startVpn"), QStringLiteral(R"({"config":"{}"})")}, {}, env);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              QStringLiteral("{\"code\":\"no_helper\",\"message\":\"helper not connected\",\"details\":null}\n"));
    // The option wins over the environment.
    daemon.queueReplies({"OK\nconnecting"});
    // Here the option stands before the subcommand, while runnerCall puts it after; both places
    // work. The variable still names the empty folder, so the queued reply can only come from the
    // daemon in support.
    result = runDevtool(
        {QStringLiteral("--support-dir"), support.path(), QStringLiteral("runner-call"), QStringLiteral("getStatus")},
        {}, env);
    EXPECT_EQ(result.out, QStringLiteral("\"connecting\"\n"));
}
