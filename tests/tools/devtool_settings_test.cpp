// The settings page's devtool commands as a script would use them: the
// pickers on a fresh preference file, the update row against a python
// http.server on loopback, and the logs page over a scripted runner.
#include "tests/support/free_port.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devtool_runner.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using orbvane::test::runDevtool;
using Json = nlohmann::json;

namespace {

// Prepends an in-memory keychain to the arguments and fails the test on a nonzero exit, showing
// stderr. The parse is told not to throw: output that is not JSON becomes a discarded value, which
// equals none of the expected documents.
Json okJson(const QStringList& args)
{
    const auto result = runDevtool(QStringList{"--keychain", "memory"} + args);
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    return Json::parse(result.out.trimmed().toStdString(), nullptr, false);
}

TEST(DevtoolSettings, PickersWriteByTheirRulesOnAFreshFile)
{
    // The runs below share one preference file, so their order matters: each pick leaves behind
    // what the later picks and the labels build on.
    orbvane::test::TempDir dir;
    const QString prefs = dir.filePath("prefs.json");
    // Picking "off" while nothing is stored writes nothing, and "stored" stays null, so the key is
    // still absent for the next steps. Dismissing the picker does not write either.
    EXPECT_EQ(okJson({"--prefs", prefs, "settings", "pick", "ad-block", "off"}),
              Json::parse(R"({"wrote":false,"stored":null})"));
    EXPECT_EQ(okJson({"--prefs", prefs, "settings", "pick", "ad-block", "--dismiss"})["wrote"], false);
    EXPECT_EQ(okJson({"--prefs", prefs, "settings", "pick", "ad-block", "geosite"}),
              Json::parse(R"({"wrote":true,"stored":"geosite"})"));
    // Unlike "off" for ad-block, "system" is written even though the file holds no theme yet.
    EXPECT_EQ(okJson({"--prefs", prefs, "settings", "pick", "theme", "system"})["wrote"], true);
    EXPECT_EQ(okJson({"--prefs", prefs, "settings", "pick", "buttons-place", "tray"})["stored"], "tray");
    // The labels are read back from the file, so they must follow the picks above: geosite for
    // ad-block and tray for the buttons.
    const Json labels = okJson({"--prefs", prefs, "settings", "labels"});
    EXPECT_EQ(labels["adBlock"], "geosite (полный)");
    EXPECT_EQ(labels["buttonsPlace"], "In the Halvora Tallowick tray");
    // Calls runDevtool directly because okJson expects exit code 0, while a value outside the
    // picker's choices ends with 2.
    EXPECT_EQ(runDevtool({"--keychain", "memory", "--prefs", prefs, "settings", "pick", "theme", "sepia"}).exitCode, 2);
}

TEST(DevtoolSettings, TheUpdateRowReadsAManifestOnLoopback)
{
    orbvane::test::TempDir dir;
    // The manifest's versionCode 90 is above the scripted installed code 1, which is what makes
    // the row offer 9.0.0.
    dir.write("m.json", R"({"versionCode": 90, "versionName": "9.0.0", "url": "https://update.example/x.pkg"})");
    const QString runner =
        dir.write("runner.json", R"({"appVersion": {"value": {"versionName": "1.0.0", "versionCode": 1}},
                                     "downloadAndInstall": {"value": "need_permission"}})");
    const quint16 port = orbvane::test::freeLoopbackPort();
    QProcess server;
    server.setWorkingDirectory(dir.path());
    server.start("python3", {"-m", "http.server", "--bind", "127.0.0.1", QString::number(port)});
    ASSERT_TRUE(server.waitForStarted());
    // A started process is not yet a bound socket. Without this wait the first check could reach
    // the port too early and report the server as unavailable.
    ASSERT_TRUE(orbvane::test::waitUntilListening(server, port));
    const QString manifest = QStringLiteral("http://127.0.0.1:%1/m.json").arg(port);
    const QString prefs = dir.filePath("prefs.json");
    const Json checked =
        okJson({"--prefs", prefs, "settings", "update", "--manifest", manifest, "--fake-runner", runner});
    // The current version reads as name, then code in brackets: versionName 1.0.0 and versionCode
    // 1 give "1.0.0 (1)".
    EXPECT_EQ(checked["subtitle"], "Current: 1.0.0 (1)\nVersion 9.0.0 available");
    EXPECT_EQ(checked["button"], "Download and install 9.0.0");
    EXPECT_EQ(checked["snack"], nullptr);
    const Json installed =
        okJson({"--prefs", prefs, "settings", "update", "--manifest", manifest, "--install", "--fake-runner", runner});
    // The scripted need_permission reply to downloadAndInstall surfaces as this snack; the plain
    // check before it left the snack null.
    EXPECT_EQ(installed["snack"], "Allow installation from this app and try again");
    // Without the installed version the check proves nothing.
    const Json unknown = okJson({"--prefs", prefs, "settings", "update", "--manifest", manifest});
    // No runner script is passed here, so the name is empty and the code 0, hence the two spaces
    // in "Current:  (0)". The server is still up at this point, so the message comes from the
    // missing version and not from the network.
    EXPECT_EQ(unknown["subtitle"], "Current:  (0)\nCould not check (no network or server unavailable)");
    // Stops the server before the temporary folder it serves is removed. If an assertion returns
    // earlier, QProcess's destructor does the same, and it runs first because server is declared
    // after dir.
    server.kill();
    server.waitForFinished();
}

TEST(DevtoolSettings, LogsShowNewestFirstAndCopyInTheLogsOrder)
{
    orbvane::test::TempDir dir;
    const QString prefs = dir.filePath("prefs.json");
    // The script lists the lines oldest first. Showing reverses them, so "E boom" leads the rows,
    // while copying joins them in the scripted order.
    const QString runner = dir.write("runner.json", R"({"getLogs": {"value": ["[a] I x", "[a] E boom"]}})");
    EXPECT_EQ(okJson({"--prefs", prefs, "logs", "show", "--fake-runner", runner}),
              Json::parse(R"({"rows":[{"text":"[a] E boom","level":"E"},{"text":"[a] I x","level":"I"}],
                              "empty":null,"copy":true,"clear":true})"));
    EXPECT_EQ(okJson({"--prefs", prefs, "logs", "copy", "--fake-runner", runner})["clipboard"], "[a] I x\n[a] E boom");
    // Without a runner script there are no lines: the hint text replaces null in "empty", and
    // copying is switched off.
    const Json empty = okJson({"--prefs", prefs, "logs", "show"});
    EXPECT_EQ(empty["rows"], Json::array());
    EXPECT_EQ(empty["copy"], false);
    EXPECT_EQ(empty["empty"], "No logs yet. Try connecting the VPN and come back here.");
    // The level is the letter after the bracketed tag, so "[a] W slow" gives W. This command
    // prints plain text, which is why it bypasses okJson.
    const auto level = runDevtool({"logs", "level", "[a] W slow"});
    EXPECT_EQ(level.out.trimmed(), "W");
}

} // namespace
