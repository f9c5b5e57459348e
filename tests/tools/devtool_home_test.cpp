// The devtool's home session, account sync and start-up auto-connect on a
// manual clock, against scripted runner answers and the fake account
// server (tests/support/fake_account_server.py).
#include "tests/support/qt_printers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"
#include "tests/tools/devtool_runner.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using orbvane::test::runDevtool;

namespace {

using Json = nlohmann::ordered_json;

// One JSON value per printed line, in order. Tests take last() of the result as the closing
// report, which needs at least one line.
QList<Json> jsonLines(const QString& out)
{
    QList<Json> lines;
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts))
        lines.append(Json::parse(line.toStdString()));
    return lines;
}

// Each test has its own folder for the preferences, the scripted runner answers and the server's
// files. The fake account server runs only in tests that start it.
class DevtoolHome : public ::testing::Test {
protected:
    // An empty script, so that the file exists in each test. A test that needs answers overwrites
    // it before its run.
    void SetUp() override { dir.write("runner.json", "{}"); }

    orbvane::test::DevtoolResult devtool(const QStringList& args)
    {
        return runDevtool(QStringList{"--prefs", dir.filePath("prefs.json"), "--keychain", "memory"} + args);
    }

    // Port 0 lets the system choose a free port. The script reports it in its first line, "ready
    // PORT", and base is built from that, so base is empty until this has succeeded.
    void startAccountServer(const QByteArray& rules)
    {
        dir.write("rules.json", rules);
        const QString script = QString::fromStdString(orbvane::test::testsDir() + "/support/fake_account_server.py");
        server.start("python3",
                     {script, "--port", "0", "--log", dir.filePath("req.log"), "--rules", dir.filePath("rules.json")});
        ASSERT_TRUE(server.waitForReadyRead(60000)) << server.readAllStandardError().toStdString();
        // value() gives an empty item when the line is too short, so a malformed greeting fails
        // the comparison instead of reading past the list.
        const QList<QByteArray> ready = server.readLine().trimmed().split(' ');
        ASSERT_EQ(ready.value(0), "ready");
        base = QStringLiteral("http://127.0.0.1:%1").arg(ready.value(1).toInt());
    }

    // Adds KEYS to the preference file as the app stores them.
    void setPrefs(const Json& keys)
    {
        Json prefs = Json::object();
        // Existing keys are kept: an earlier "servers add" has written its server to this same
        // file, and replacing the file would lose it.
        if (QFile::exists(dir.filePath("prefs.json")))
            prefs = Json::parse(dir.read("prefs.json").toStdString());
        // A key is stored with a prefix: "orbvane.routing.default_server.v1" becomes
        // "pref.orbvane.routing.default_server.v1".
        for (const auto& [key, value] : keys.items())
            prefs["pref." + key] = value;
        dir.write("prefs.json", QByteArray::fromStdString(prefs.dump()));
    }

    void TearDown() override
    {
        // Does nothing in tests without a server. Otherwise waits up to five seconds for it to end
        // before the folder with its log and rules goes away.
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            server.waitForFinished(5000);
        }
    }

    // Declared before the server and so destroyed after it.
    orbvane::test::TempDir dir;
    QProcess server;
    QString base;
};

TEST_F(DevtoolHome, SessionWithAutoConnectOffLogsTheGateAndPushesTheSettingsInOrder)
{
    // Both API addresses point at a loopback port where no server is expected. The auto-connect
    // preference is left unset, which counts as off.
    const auto result = devtool({"home", "session", "--fake-runner", dir.filePath("runner.json"), "--api-bases",
                                 "http://127.0.0.1:1,http://127.0.0.1:1", "--until", "1000"});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    QStringList methods;
    int gateLines = 0;
    for (const Json& line : jsonLines(result.out)) {
        // Connection attempts are printed as "op" lines, so with auto-connect off not one may
        // appear.
        ASSERT_FALSE(line.contains("op")) << line.dump();
        if (!line.contains("runner"))
            continue;
        const QString method = QString::fromStdString(line["runner"].get<std::string>());
        if (method == "getStatus")
            continue; // the status notifier's first question
        if (method == "appLog") {
            EXPECT_EQ(line["args"]["msg"], "gate: тумблер «Автоподключение» выключен");
            ++gateLines;
        }
        methods.append(method);
    }
    EXPECT_EQ(gateLines, 1);
    const QStringList order{"setFloatingOverlay", "setFolderLauncherOverlay", "setScreenshotOverlay",
                            "setPhotoOverlay",    "setNotesOverlay",          "setVoiceOverlay",
                            "setTextNoteOverlay", "setShowNotification",      "setLaunchOnBoot",
                            "setLaunchMinimized", "scheduleAutoUpdate"};
    // Only the leading calls are compared; later ones are free. Since "appLog" is collected in the
    // same list, this also proves that the gate line comes after all of these settings.
    EXPECT_EQ(methods.mid(0, order.size()), order) << methods.join(',').toStdString();
    const Json last = jsonLines(result.out).last();
    // A closed gate does not mark auto-connect as done.
    EXPECT_EQ(last["state"]["acDone"], false);
    EXPECT_EQ(last["state"]["registerTried"], true);
}

TEST_F(DevtoolHome, SessionRetriesAFailingStartOnTheLadderUntilTheTick)
{
    // Permission is granted but each start fails, and the status stays disconnected, so nothing
    // except the session's own timing ends the retries.
    dir.write("runner.json", R"({"prepare": {"value": true},
        "startVpn": {"error": {"code": "START_FAILED", "message": "engine failed"}},
        "getStatus": {"value": "disconnected"}})");
    // This run stores the server in the shared preferences and prints it; its id is needed for the
    // default server below.
    const auto added = devtool(
        {"servers", "add", "vless://b831381d-6324-4d53-ad4f-8cda48b30811@vl.example.com:443?encryption=none#NL"});
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    const Json server = jsonLines(added.out).last();
    // Both keys are needed: without the switch the gate stays closed, and without a default server
    // there is nothing to connect to.
    setPrefs({{"orbvane.routing.default_server.v1", server["id"]}, {"orbvane.app.auto_connect_on_launch.v1", true}});
    const auto result = devtool({"home", "session", "--fake-runner", dir.filePath("runner.json"), "--until", "120000"});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    QList<qint64> connects;
    for (const Json& line : jsonLines(result.out))
        if (line.contains("op") && line["op"] == "connect")
            connects.append(line["t"].get<qint64>());
    // The gaps are 3, 5, 8, 13, 20 and 30 seconds, then 41 seconds to the tick at 120000. That is
    // also the --until value, so the end time itself is still run.
    EXPECT_EQ(connects, (QList<qint64>{0, 3000, 8000, 16000, 29000, 49000, 79000, 120000}));
}

TEST_F(DevtoolHome, SyncKeepsRussianServersAndHysteria2OutOfTheForeignPool)
{
    // The second server is marked foreign on purpose: its hysteria2 config must keep it out in
    // spite of the flag.
    startAccountServer(R"({"GET /app/servers": {"body": [
        {"id": 1, "name": "RU", "kind": "config_ru",
         "config": "vless://b831381d-6324-4d53-ad4f-8cda48b30811@ru.example.com:443?encryption=none"},
        {"id": 2, "name": "HY", "is_foreign": true, "config": "hysteria2://secret@hy.example.com:8443"}]},
        "GET /app/ru-domains": {"body": [{"domain": "ya.ru"}]}, "GET /app/force-tunnel": {"body": []},
        "GET /app/fs-relays": {"body": []}})");
    // A default that the answer does not contain. The sync has to replace it, here with the
    // automatic foreign choice.
    setPrefs({{"orbvane.routing.default_server.v1", "managed-9"}});
    const auto result = devtool({"home", "sync", "--api-bases", base + "," + base});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const Json sync = jsonLines(result.out).last();
    EXPECT_EQ(sync["servers"].size(), 1u) << sync.dump();
    // The id comes from the account's number: 1 becomes "managed-1". The server stands in the "ru"
    // list and not in "nonForeign".
    EXPECT_EQ(sync["servers"][0]["id"], "managed-1");
    EXPECT_EQ(sync["ru"], Json::parse(R"(["managed-1"])"));
    EXPECT_EQ(sync["nonForeign"], Json::array());
    EXPECT_EQ(sync["default"], "__auto_foreign__");
    // Searched for and not compared as a whole, since the list may hold other domains too.
    EXPECT_NE(std::find(sync["ruDomains"].begin(), sync["ruDomains"].end(), "ya.ru"), sync["ruDomains"].end());
}

TEST_F(DevtoolHome, StartupWithoutADefaultServerGivesUpAfterEightAttempts)
{
    dir.write("runner.json", R"({"getStatus": {"value": "disconnected"}})");
    // Auto-connect is on but no default server is set, so each attempt ends at the same log line.
    setPrefs({{"orbvane.app.auto_connect_on_launch.v1", true}});
    const auto result = devtool({"startup", "--fake-runner", dir.filePath("runner.json"), "--until", "200000"});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    int lines = 0;
    for (const Json& line : jsonLines(result.out))
        if (line.contains("runner") && line["runner"] == "appLog") {
            EXPECT_EQ(line["args"]["msg"], "startup: defaultServerId=null; повторю проверку без UI");
            ++lines;
        }
    // The clock runs on to 200 s, and nothing is pending at the end: the attempts stopped by their
    // own count and were not cut off by the end of the run.
    EXPECT_EQ(lines, 8);
    const Json last = jsonLines(result.out).last();
    EXPECT_EQ(last["pending"], false);
    EXPECT_GE(last["t"].get<qint64>(), 139000);
}

} // namespace
