// The devtool's account client and platform channel commands, against the
// fake account server (tests/support/fake_account_server.py) and scripted
// runner answers.
#include "tests/support/qt_printers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"
#include "tests/tools/devtool_runner.h"

#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using orbvane::test::runDevtool;

namespace {

using Json = nlohmann::ordered_json;

// The fake account server as a child process, stopped when the test ends.
class DevtoolApi : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, while TearDown still stops the
    // process.
    void SetUp() override
    {
        dir.write("rules.json", "{}");
        // Tests run in the build folder, which the compiler saw this file from.
        const QString script = QString::fromStdString(orbvane::test::testsDir() + "/support/fake_account_server.py");
        // Port 0: the server takes a port the system chooses and names it,
        // so no other process can take it between a probe and the bind.
        server.start("python3",
                     {script, "--port", "0", "--log", dir.filePath("req.log"), "--rules", dir.filePath("rules.json")});
        ASSERT_TRUE(server.waitForReadyRead(60000)) << server.readAllStandardError().toStdString();
        const QList<QByteArray> ready = server.readLine().trimmed().split(' ');
        ASSERT_EQ(ready.value(0), "ready");
        port = ready.value(1).toUShort();
        // A ready line without a usable number converts to 0, which would otherwise show up later
        // as puzzling connection errors.
        ASSERT_NE(port, 0);
    }

    void TearDown() override
    {
        // Waits for the exit so that the process is gone before its folder is removed.
        server.terminate();
        server.waitForFinished(5000);
    }

    void rules(const QByteArray& json) { dir.write("rules.json", json); }

    // Options go before the operation: getServers with --concurrent 2 runs as api --api-bases ...
    // --concurrent 2 getServers. The exit code is left to the caller, because several tests expect
    // a failure.
    orbvane::test::DevtoolResult api(const QStringList& args, const QStringList& options = {})
    {
        // The account server's base is closed: the relay answers the race.
        return runDevtool(
            QStringList{"api", "--api-bases", QStringLiteral("http://127.0.0.1:1,http://127.0.0.1:%1").arg(port)} +
            options + args);
    }

    // The requests the server has logged since SetUp, oldest first. The log is never cleared
    // between calls, so counts in a test add up. The newline at the end leaves an empty piece,
    // which is skipped.
    QList<Json> logged() const
    {
        QList<Json> lines;
        for (const QByteArray& line : dir.read("req.log").split('\n')) {
            if (!line.isEmpty())
                lines.append(Json::parse(line.toStdString()));
        }
        return lines;
    }

    orbvane::test::TempDir dir;
    QProcess server;
    quint16 port = 0;
};

TEST_F(DevtoolApi, PrintsTheServerListWithWireKeysAndSharesConcurrentGets)
{
    // The answer gives three fields only. The others are printed with their defaults, and " EU "
    // loses its spaces.
    rules(R"({"GET /app/servers": {"body": [{"id": 7, "name": "NL", "group": " EU "}]}})");
    const auto once = api({"getServers"});
    ASSERT_EQ(once.exitCode, 0) << once.err.toStdString();
    EXPECT_EQ(once.out.trimmed(),
              R"([{"id":7,"name":"NL","kind":"config","config":"","weight":1,"region":null,"is_foreign":false,)"
              R"("group":"EU","per_device":false,"is_whitelist":false,"is_proxy":false}])");
    EXPECT_EQ(logged().size(), 1);

    // The same result is printed twice, but the log grows by one: from 1 to 2.
    const auto twice = api({"getServers"}, {"--concurrent", "2"});
    ASSERT_EQ(twice.exitCode, 0) << twice.err.toStdString();
    EXPECT_EQ(twice.out.split('\n', Qt::SkipEmptyParts), QStringList({once.out.trimmed(), once.out.trimmed()}));
    EXPECT_EQ(logged().size(), 2) << "two calls, one request";
}

TEST_F(DevtoolApi, SendsOnlyUsablePingsAndNothingForEmptySettings)
{
    // Of the four pairs only managed-7=120 is sent. managed-x has no numeric id, foo lacks the
    // managed- prefix, and a time of 0 is no measurement.
    rules(R"({"POST /app/servers/ping": {"body": {}}})");
    EXPECT_EQ(api({"reportServerPings", "managed-7=120", "managed-x=50", "foo=30", "managed-9=0"}).out.trimmed(),
              "null");
    const auto requests = logged();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0]["method"], "POST");
    EXPECT_EQ(requests[0]["path"], "/app/servers/ping");
    EXPECT_EQ(requests[0]["body"], R"({"pings":[{"id":7,"ms":120}]})");
    EXPECT_EQ(requests[0]["headers"]["Content-Type"], "application/json");

    // With no setting named there is nothing to send, so the log stays at one request. An empty
    // locale given explicitly is a value, and it is sent as "".
    EXPECT_EQ(api({"updateFsSettings", "c1"}).out.trimmed(), "null");
    EXPECT_EQ(logged().size(), 1);
    api({"updateFsSettings", "c1", "--ui-locale", ""});
    EXPECT_EQ(logged().last()["body"], R"({"ui_locale":""})");
}

TEST_F(DevtoolApi, FailuresArePrintedWithTheirStatus)
{
    // Three sources of a message: a body that is not JSON is quoted after the status, a JSON
    // detail is used alone, and c3, which has no rule, gets the server's own 404.
    rules(R"({"GET /app/account/c1": {"status": 502, "body": "<html>x</html>", "contentType": "text/html"},
              "GET /app/account/c2": {"status": 400, "body": {"detail": "Привет"}},
              "GET /app/system-message": {"delayMs": 1000, "body": {}}})");
    const auto html = api({"getAccount", "c1"});
    EXPECT_EQ(html.exitCode, 1);
    EXPECT_EQ(html.err.trimmed(), R"({"message":"Сервер вернул 502: <html>x</html>","statusCode":502})");
    EXPECT_EQ(api({"getAccount", "c2"}).err.trimmed(), R"({"message":"Привет","statusCode":400})");
    EXPECT_EQ(api({"getAccount", "c3"}).err.trimmed(), R"({"message":"not found","statusCode":404})");
    // The answer is delayed by 1000 ms, so the 200 ms limit ends the call first. No response means
    // no status, hence null. The expected text keeps its 12 s whatever limit is passed.
    EXPECT_EQ(api({"fetchSystemMessage"}, {"--timeout-ms", "200"}).err.trimmed(),
              R"({"message":"Сервер не ответил за 12 с","statusCode":null})");
}

TEST_F(DevtoolApi, LinkPollEncodesItsQuery)
{
    // The rule is keyed by the path without the query. Unencoded, the & and = in the code would
    // split it into two parameters. Fields missing from the answer are printed as an empty string
    // and null.
    rules(R"({"GET /app/link/poll": {"body": {"status": "pending"}}})");
    EXPECT_EQ(api({"linkPoll", "a&b=c", "s e"}).out.trimmed(), R"({"status":"pending","device_name":"","login":null})");
    EXPECT_EQ(logged().last()["query"], "code=a%26b%3Dc&secret=s+e");
}

TEST_F(DevtoolApi, UsageErrors)
{
    // Exit code 2 means the command line was wrong, 1 that the request failed. A ping without "="
    // belongs here, unlike foo=30 above, which is well formed and just dropped.
    EXPECT_EQ(runDevtool({"api", "getServers"}).exitCode, 2);
    EXPECT_EQ(api({"getAccount"}).exitCode, 2);
    EXPECT_EQ(api({"noSuchOperation"}).exitCode, 2);
    EXPECT_EQ(api({"reportServerPings", "managed-1"}).exitCode, 2);
}

// Needs no server: the answers of the platform side come from a JSON file keyed by method name,
// rewritten for each call.
class DevtoolVpnChannel : public ::testing::Test {
protected:
    orbvane::test::DevtoolResult call(const QByteArray& script, const QStringList& args)
    {
        dir.write("runner.json", script);
        return runDevtool(QStringList{"vpn-channel", "--fake-runner", dir.filePath("runner.json")} + args);
    }
    orbvane::test::TempDir dir;
};

TEST_F(DevtoolVpnChannel, CallsAWrapperAgainstScriptedAnswers)
{
    // The value is one string of two lines: "1" becomes enabled, and the second line the owner's
    // slot.
    EXPECT_EQ(call(R"({"getBootVpn":{"value":"1\nslot-a"}})", {"getBootVpn"}).out.trimmed(),
              R"({"enabled":true,"ownerSlot":"slot-a"})");
    // A method without a handler gives the wrapper's fallback, here "disconnected", and the run
    // does not fail.
    EXPECT_EQ(call(R"({"getStatus":{"missing":true}})", {"getStatus"}).out.trimmed(), R"("disconnected")");
    EXPECT_EQ(call("{}", {"getLogs"}).out.trimmed(), "[]") << "an unscripted method has no handler";
    EXPECT_EQ(call(R"({"downloadAndInstall":{"value":"busy"}})",
                   {"downloadAndInstall", R"({"url":"https://x/p.pkg","version":"2.0","size":10})"})
                  .out.trimmed(),
              R"("busy")");

    // A scripted error is different from a missing handler: it reaches stderr with its code and
    // message apart, and the exit code is 1.
    const auto failed = call(R"({"startVpn":{"error":{"code":"start_failed","message":"port_busy"}}})", {"startVpn"});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.err.trimmed(),
              R"({"error":"PlatformException","code":"start_failed","message":"port_busy","details":null})");
    EXPECT_EQ(call("{}", {"noSuchWrapper"}).exitCode, 2);
}

} // namespace
