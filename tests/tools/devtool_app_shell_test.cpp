// The app shell's devtool commands: the error log, descriptor exhaustion
// under a low limit, the restart window, the update check against a local
// python http.server, device names, the sign-in QR and the button payloads.
#include "tests/support/free_port.h"
#include "tests/support/qt_printers.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devtool_runner.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using orbvane::test::runDevtool;

namespace {

// Relative to the current folder, so the tests must run in the build folder. Only the test that
// starts the program through a shell needs this path.
QString devtool()
{
    return QDir::current().filePath(QStringLiteral("bin/orbvane-devtool"));
}

// For runs that must succeed. The check is not fatal, so the output is returned even after a
// failure; tests that expect another exit code call runDevtool themselves.
QString ok(const QStringList& args)
{
    const auto result = runDevtool(args);
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    return result.out.trimmed();
}

TEST(DevtoolAppShell, ErrlogRepeatsOnceAndCutsTheFill)
{
    orbvane::test::TempDir dir;
    // The note is reported twice, but only one header line may appear: a repeat within a run is
    // not written again.
    ok({"errlog", "--dir", dir.path(), "--note", "x", "--where", "A.b", "--repeat", "2"});
    const QByteArray log = dir.read("ui-errors.log");
    EXPECT_EQ(log.count("──────── "), 1);
    EXPECT_TRUE(log.endsWith("\nx\nгде: A.b\n"));

    // 600000 bytes of fill must leave a file of exactly 196608 bytes, which is 192 times 1024.
    const QString printed = ok({"errlog", "--dir", dir.path(), "--fill", "600000"});
    EXPECT_EQ(QFileInfo(dir.filePath("ui-errors.log")).size(), 196'608);
    EXPECT_TRUE(printed.endsWith("ui-errors.log: 196608 bytes")) << printed.toStdString();

    // With neither a note nor a fill there is nothing to do, which is a usage error.
    EXPECT_EQ(runDevtool({"errlog", "--dir", dir.path()}).exitCode, 2);
}

TEST(DevtoolAppShell, DescriptorExhaustionUnderALowLimitIsRecognised)
{
    orbvane::test::TempDir dir;
    QProcess shell;
    // The limit is set in a shell, which then replaces itself with the devtool, so the devtool
    // inherits it and its exit code is the one seen here. The two paths are passed as $0 and $1
    // and need no escaping inside the script.
    shell.start("sh", {"-c", "ulimit -n 256 && exec \"$0\" fd-exhaustion --dir \"$1\"", devtool(), dir.path()});
    ASSERT_TRUE(shell.waitForFinished(30000));
    const QString out = QString::fromUtf8(shell.readAllStandardOutput());
    EXPECT_EQ(shell.exitCode(), 0) << out.toStdString() << "|" << shell.readAllStandardError().toStdString()
                                   << "| status " << int(shell.exitStatus());
    EXPECT_TRUE(out.contains("Too many open files")) << out.toStdString();
    EXPECT_TRUE(out.contains("recognised as descriptor exhaustion; restart pending: yes"));
    // The entry must reach the log even though the process had run out of descriptors.
    EXPECT_TRUE(QString::fromUtf8(dir.read("ui-errors.log")).contains(QStringLiteral("Случай №1 за запуск.")));
}

TEST(DevtoolAppShell, RestartCheckWindowAndRelaunch)
{
    orbvane::test::TempDir dir;
    // A fixed time makes the edges of the window exact, however long the test takes.
    const qint64 now = 1'700'000'000'000;
    const QString nowText = QString::number(now);
    EXPECT_EQ(ok({"restart-check", "--dir", dir.path(), "--now", nowText}), "restart allowed");

    const QString marker = dir.filePath("started");
    // Asking alone does not start the window: this restart at the same moment is still allowed.
    // With --do the command is run and the time recorded.
    EXPECT_EQ(ok({"restart-check", "--dir", dir.path(), "--now", nowText, "--do", "touch", marker}),
              "restarted: touch " + marker);
    // The detached command may take seconds to run on a busy machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(marker); }, 60'000)) << "the command was started";
    // The stored time is the one passed as --now, to the millisecond, not the real clock.
    EXPECT_EQ(
        QDateTime::fromString(QString::fromUtf8(dir.read(".last-auto-restart")), Qt::ISODateWithMs).toMSecsSinceEpoch(),
        now);

    // 29 minutes after the restart is still inside the window, and exactly 30 is allowed again. A
    // plain question exits with 0 either way; with --do a refusal exits with 1.
    const QString in29 = QString::number(now + 29 * 60'000);
    EXPECT_TRUE(ok({"restart-check", "--dir", dir.path(), "--now", in29}).startsWith("restart not allowed until "));
    EXPECT_EQ(runDevtool({"restart-check", "--dir", dir.path(), "--now", in29, "--do", "touch", marker}).exitCode, 1);
    EXPECT_EQ(ok({"restart-check", "--dir", dir.path(), "--now", QString::number(now + 30 * 60'000)}),
              "restart allowed");

    // An unreadable time counts as no earlier restart: the moment refused above is now allowed.
    dir.write(".last-auto-restart", "not a time");
    EXPECT_EQ(ok({"restart-check", "--dir", dir.path(), "--now", in29}), "restart allowed");
}

TEST(DevtoolAppShell, UpdateCheckAgainstAPythonHttpServer)
{
    orbvane::test::TempDir dir;
    // The folder has only -vpn- names, while the address below asks for a -connect- name. Finding
    // 1.2.10 therefore depends on the devtool getting from one name to the other.
    dir.write("version-vpn-macos.json", R"({"versionCode": 110, "versionName": "1.2.10"})");
    dir.write("beta-version-vpn-macos.json", R"({"versionCode": 120, "versionName": "1.3.0-rc"})");
    const quint16 port = orbvane::test::freeLoopbackPort();
    QProcess server;
    server.setWorkingDirectory(dir.path());
    server.start("python3", {"-m", "http.server", "--bind", "127.0.0.1", QString::number(port)});
    ASSERT_TRUE(server.waitForStarted());
    // A started process is not listening yet, and a check made too early would fail to connect.
    ASSERT_TRUE(orbvane::test::waitUntilListening(server, port)) << server.readAllStandardError().toStdString();
    const QString base = QStringLiteral("http://127.0.0.1:%1/version-connect-macos.json").arg(port);
    // The parts are compared as numbers: as text, 1.2.10 would sort before 1.2.9.
    EXPECT_EQ(ok({"update-check", "--manifest", base, "--current", "1.2.9"}), "update 1.2.10");
    EXPECT_EQ(ok({"update-check", "--manifest", base, "--current", "1.2.10"}), "no update");
    EXPECT_EQ(ok({"update-check", "--manifest", base, "--current", "1.2.9", "--beta"}), "update 1.3.0-rc (beta)");
    const QString missing = QStringLiteral("http://127.0.0.1:%1/none/version-connect-macos.json").arg(port);
    // A manifest that is not there gives the same answer as being up to date, with exit code 0.
    EXPECT_EQ(ok({"update-check", "--manifest", missing, "--current", "1.0"}), "no update");
    server.terminate();
    server.waitForFinished(5000);
}

TEST(DevtoolAppShell, DeviceNames)
{
    const QString id = "1a2b3c4d-0000-4000-8000-000000000000";
    // The user name localhost, in any case and with spaces around it, is not used as a device
    // name. The fallback ends in the first four characters of the client id. A real user name
    // wins, and an empty one gives way to the host.
    EXPECT_EQ(ok({"device-name", "--client-id", id, "--user", " LocalHost "}), "Halvora Connect 1a2b");
    EXPECT_EQ(ok({"device-name", "--client-id", id, "--user", "anna"}), "anna");
    EXPECT_EQ(ok({"device-name", "--client-id", id, "--user", "", "--host", "desk"}), "desk");
}

TEST(DevtoolAppShell, LoginQrBuildAndParse)
{
    const QString payload = ok({"login-qr", "build", "--login", "ann smith@example.org", "--password", "pw"});
    EXPECT_EQ(payload, "orbvane://login?u=ann+smith%40example.org&p=pw");
    // Compared as parsed JSON, so the order of the keys does not matter. Both the + and the %40
    // must be turned back.
    EXPECT_EQ(nlohmann::json::parse(ok({"login-qr", "parse", payload}).toStdString()),
              (nlohmann::json{{"login", "ann smith@example.org"}, {"password", "pw"}}));
    EXPECT_EQ(runDevtool({"login-qr", "parse", "orbvane://login?p=x"}).exitCode, 1);
}

TEST(DevtoolAppShell, ButtonsPrintsThePayload)
{
    orbvane::test::TempDir dir;
    // The account list is itself JSON stored as a string, hence the escaped quotes inside.
    const QString prefs = dir.write("prefs.json", R"({"pref.orbvane.accounts.legacy_client_id.v1": "L",
        "pref.orbvane.accounts.list.v1": "[{\"client_id\":\"L\",\"email\":\"\",\"label\":\"\"}]",
        "pref.orbvane.app.floating_flags_migrated.v2": true,
        "pref.orbvane.app.floating_button.v1": true})");
    const auto payload = nlohmann::json::parse(ok({"buttons", "--prefs", prefs, "floating"}).toStdString());
    // The extra braces around the target make an array holding one object, to match the single
    // account in the list.
    EXPECT_EQ(payload, (nlohmann::json{{"method", "setFloatingOverlay"},
                                       {"enabled", true},
                                       {"targets", {{{"n", 1}, {"clientId", "L"}, {"owner", false}}}},
                                       {"accounts", 1}}));
    // No preference is stored for this button, so it is off. A name that is no button is a usage
    // error.
    EXPECT_EQ(nlohmann::json::parse(ok({"buttons", "--prefs", prefs, "voice"}).toStdString())["enabled"], false);
    EXPECT_EQ(runDevtool({"buttons", "--prefs", prefs, "vpn"}).exitCode, 2);
}

} // namespace
