/*
 * Calls the methods of "orbvane/vpn" from the app end of an in-process messenger and checks the
 * answers together with their effects on files, stored settings, dialogs and windows. The fixture
 * builds a VpnChannel whose settings and autostart entry lie in a temporary folder. call() runs
 * one invocation to its end, which suits most methods. Where the test must act in the middle, as
 * with the file dialog, it keeps the unfinished task and collects the answer later. Many methods
 * answer null whether or not they did anything, so those tests look at the effect instead.
 */
#include "channel/in_process_messenger.h"
#include "channel/method_channel.h"
#include "channel/platform_exception.h"
#include "runner/app_version.h"
#include "runner/device_fingerprint.h"
#include "runner/login_item.h"
#include "runner/runner_default_keys.h"
#include "runner/runner_defaults.h"
#include "runner/vpn_channel.h"
#include "tests/runner/support/runner_test_support.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <memory>

using namespace orbvane;
using orbvane::test::layoutUnder;
using orbvane::test::runTask;
using orbvane::test::ScopedEnv;
using orbvane::test::TempDir;

namespace {

class VpnChannelTest : public ::testing::Test {
protected:
    // Returns the answer, where an invalid QVariant stands for null. An exception from the other
    // end passes through to the caller, which the test of unknown methods relies on.
    QVariant call(const QString& method, const QVariant& arguments = {})
    {
        return runTask(app.invokeMethod(method, arguments));
    }
    QString entryPath() const { return dir.filePath(QStringLiteral("config/autostart/halvora-connect.desktop")); }

    TempDir dir;
    InProcessMessenger messenger;
    // This and the login item are handed to the channel below, so they are declared before it.
    RunnerDefaults defaults{dir.filePath(QStringLiteral("runner.json"))};
    LoginItem loginItem{entryPath(), QStringLiteral("/opt/halvora/halvora-connect")};
    // No daemon runs there: the daemon-backed calls answer their defaults.
    VpnChannel vpn{messenger.platformEnd(), {defaults, loginItem, layoutUnder(dir.path())}};
    MethodChannel app{QStringLiteral("orbvane/vpn"), messenger.appEnd()};
};

// A missing map or key, or a value of another type, counts as false.
struct FlagCase {
    const char* name;
    QVariant arguments;
    bool value;
};
// The text "true" and the number 1 are the telling rows: QVariant's own conversion to bool would
// make both true, so the type has to be checked before the value is read.
const FlagCase kFlagCases[] = {
    {"true", QVariantMap{{"value", true}}, true},
    {"false", QVariantMap{{"value", false}}, false},
    {"no arguments", QVariant(), false},
    {"no key", QVariantMap{{"enabled", true}}, false},
    {"text value", QVariantMap{{"value", QStringLiteral("true")}}, false},
    {"number value", QVariantMap{{"value", 1}}, false},
    {"list arguments", QVariantList{true}, false},
};

} // namespace

TEST_F(VpnChannelTest, SetLaunchOnBootWritesOrRemovesTheAutostartEntry)
{
    for (const auto& c : kFlagCases) {
        SCOPED_TRACE(c.name);
        // Start from the opposite state so every case shows its effect.
        c.value ? loginItem.unregisterItem() : loginItem.registerItem();
        // The null answer is the same for every row, so only the file shows which way the call
        // went.
        EXPECT_FALSE(call(QStringLiteral("setLaunchOnBoot"), c.arguments).isValid());
        EXPECT_EQ(QFileInfo::exists(entryPath()), c.value);
    }
    // The last row removed the entry, so it is written once more before its text is compared.
    call(QStringLiteral("setLaunchOnBoot"), QVariantMap{{"value", true}});
    EXPECT_EQ(dir.read(QStringLiteral("config/autostart/halvora-connect.desktop")),
              LoginItem::entryText(QStringLiteral("/opt/halvora/halvora-connect")));
}

TEST_F(VpnChannelTest, SetLaunchOnBootAnswersNullWhenTheEntryCannotBeWritten)
{
    // The autostart folder's place is taken by a file.
    dir.write(QStringLiteral("config/autostart"), "not a folder");
    // A failed write is not reported to the app: the answer is null as after a success, and
    // nothing is thrown.
    EXPECT_FALSE(call(QStringLiteral("setLaunchOnBoot"), QVariantMap{{"value", true}}).isValid());
    EXPECT_FALSE(call(QStringLiteral("setLaunchOnBoot"), QVariantMap{{"value", false}}).isValid());
}

TEST_F(VpnChannelTest, SetLaunchMinimizedIsStoredInTheRunnerDefaults)
{
    const QString key = runnerkeys::kLaunchMinimized.bareName();
    for (const auto& c : kFlagCases) {
        SCOPED_TRACE(c.name);
        // Stores the opposite first, so a call that did nothing would be noticed.
        defaults.setBool(key, !c.value);
        EXPECT_FALSE(call(QStringLiteral("setLaunchMinimized"), c.arguments).isValid());
        EXPECT_EQ(defaults.getBool(key), c.value);
        // And on disk, for the next start.
        EXPECT_EQ(RunnerDefaults(defaults.path()).getBool(key), c.value);
    }
}

TEST_F(VpnChannelTest, OtherMethodsAreNotImplemented)
{
    // A name in another letter case is another name.
    for (const char* method :
         {"downloadandinstall", "setshownotification", "setfloatingoverlay", "settallowicktray",
          "setfolderlauncheroverlay", "refreshremotefloatingoverlay", "setlaunchonboot", "STARTVPN", "getstatus", ""}) {
        SCOPED_TRACE(method);
        // This exception is how the app end learns that no method of that name exists.
        EXPECT_THROW(call(QString::fromLatin1(method)), MissingPluginException);
    }
    // The settings file was never created, so no misspelt setter had an effect before it was
    // refused.
    EXPECT_FALSE(QFileInfo::exists(defaults.path()));
}

// --- calls answered on the spot --------------------------------------------

TEST_F(VpnChannelTest, CallsWithoutEffectHereAnswerFixedValues)
{
    // The answers are constants. Each method is called with the same map, which most of them have
    // no use for, and must not be disturbed by it.
    const struct {
        const char* method;
        QVariant answer;
    } cases[] = {
        {"getAppIcon", QVariant()},
        {"requestIgnoreBatteryOptimizations", QVariant()},
        {"notifyUpdateAvailable", QVariant()},
        {"stopMockLocation", QVariant()},
        {"openDevSettings", QVariant()},
        {"isIgnoringBatteryOptimizations", true},
        {"isMockLocationAvailable", false},
        {"isMockRunning", false},
        {"startMockLocation", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        EXPECT_EQ(call(QString::fromLatin1(c.method), QVariantMap{{"packageName", "x"}}), c.answer);
    }
}

TEST_F(VpnChannelTest, AppVersionAnswersTheNameAndADecimalCode)
{
    EXPECT_EQ(call(QStringLiteral("appVersion")),
              QVariant(QVariantMap{{"versionName", QStringLiteral("0.1.0")}, {"versionCode", qint64(100)}}));
    // Only a plain run of digits counts: "007" gives 7, while a sign, a dot or a letter gives 0.
    // Twenty nines are more than a qint64 holds, and that gives 0 too rather than a wrapped
    // number.
    const struct {
        const char* code;
        qint64 number;
    } cases[] = {{"45", 45}, {"007", 7}, {"1.2", 0}, {"12a", 0}, {"", 0}, {"-3", 0}, {"99999999999999999999", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(AppVersion::answer(QStringLiteral("1.2.3"), QString::fromLatin1(c.code)),
                  (QVariantMap{{"versionName", QStringLiteral("1.2.3")}, {"versionCode", c.number}}));
    }
}

TEST_F(VpnChannelTest, SystemUserNameIsTheAccountsFullNameElseItsLogin)
{
    // The account entry as the system's own tool reads it.
    QProcess getent;
    getent.start(QStringLiteral("getent"), {QStringLiteral("passwd"), QString::number(::getuid())});
    ASSERT_TRUE(getent.waitForFinished());
    // The entry is split at colons: field 0 is the login and field 4 the full name with further
    // details.
    const QStringList fields = QString::fromLocal8Bit(getent.readAllStandardOutput()).trimmed().split(u':');
    ASSERT_GE(fields.size(), 5);
    // Those details follow after commas, so "Full Name,Room 1" gives "Full Name". When nothing is
    // left, the login is expected.
    const QString fullName = fields[4].section(u',', 0, 0).trimmed();
    EXPECT_EQ(call(QStringLiteral("getSystemUserName")), QVariant(fullName.isEmpty() ? fields[0] : fullName));
}

TEST_F(VpnChannelTest, DeviceFingerprintIsAUuidDerivedFromTheMachineId)
{
    // The fixed expected value guards the derivation: a change to it would give every device a new
    // identity.
    EXPECT_EQ(DeviceFingerprint::fromMachineId("0123456789abcdef0123456789abcdef"),
              QStringLiteral("3284A429-8781-4C99-A00E-26A35CA44A8E"));
    // Upper and lower case hex digits name the same machine.
    EXPECT_EQ(DeviceFingerprint::fromMachineId("0123456789ABCDEF0123456789ABCDEF"),
              QStringLiteral("3284A429-8781-4C99-A00E-26A35CA44A8E"));
    // Among these are one with 31 digits, one too few, and one with 32 characters of which the
    // last is not a hex digit.
    for (const char* unusable : {"", "uninitialized", "0123456789abcdef0123456789abcde",
                                 "0123456789abcdef0123456789abcdeg", "00000000000000000000000000000000"}) {
        SCOPED_TRACE(unusable);
        EXPECT_EQ(DeviceFingerprint::fromMachineId(unusable), std::nullopt);
    }
    // The file ends in a newline, which must not count as part of the id.
    dir.write(QStringLiteral("machine-id"), "0123456789abcdef0123456789abcdef\n");
    EXPECT_EQ(DeviceFingerprint::fromMachineIdFile(dir.filePath(QStringLiteral("machine-id"))),
              QStringLiteral("3284A429-8781-4C99-A00E-26A35CA44A8E"));
    EXPECT_EQ(DeviceFingerprint::fromMachineIdFile(dir.filePath(QStringLiteral("missing"))), std::nullopt);

    // Depends on the machine the test runs on. Where no usable id exists, the channel has to
    // answer null.
    const auto expected = DeviceFingerprint::fromMachineIdFile();
    EXPECT_EQ(call(QStringLiteral("deviceFingerprint")), expected ? QVariant(*expected) : QVariant());
}

TEST_F(VpnChannelTest, GetInstalledAppsListsRunningApplicationsOfTheUsersFolders)
{
    ScopedEnv env;
    // Both search paths lead into the test's folder, so applications installed on the machine
    // cannot add rows to the answer.
    env.set("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
    env.set("XDG_DATA_DIRS", dir.filePath(QStringLiteral("no-system-data")).toUtf8());
    const QString program = dir.filePath(QStringLiteral("orbvane-channel-app"));
    // A copy under a name of its own lets the running process be told from any other sleep on the
    // machine.
    QFile::copy(QStringLiteral("/bin/sleep"), program);
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    dir.write(QStringLiteral("data/applications/channel-app.desktop"),
              QStringLiteral("[Desktop Entry]\nType=Application\nName=Channel App\nExec=%1\n").arg(program).toUtf8());
    QProcess process;
    process.start(program, {QStringLiteral("30")});
    // The call lists running applications, so the process has to be up before it is made.
    ASSERT_TRUE(process.waitForStarted());
    const qint64 pid = process.processId();
    const QVariant apps = call(QStringLiteral("getInstalledApps"), QVariantMap{{"includeSystem", true}});
    // Ended before the comparison, so that the process is gone whatever the result.
    process.kill();
    process.waitForFinished();
    // The "uid" field carries the process id here, "packageName" is the program's file name and
    // "appName" comes from the desktop entry.
    EXPECT_EQ(apps, QVariant(QVariantList{QVariantMap{{"packageName", QStringLiteral("orbvane-channel-app")},
                                                      {"appName", QStringLiteral("Channel App")},
                                                      {"uid", pid},
                                                      {"isSystem", false}}}));
}

TEST_F(VpnChannelTest, PickAppFromDiskAnswersTheChosenEntryOrNull)
{
    // File name, Name and Exec all differ, so the answer shows which one was used: "gedit" is the
    // last part of the Exec path, without the %U. The program itself does not have to exist.
    const QString entry = dir.write(QStringLiteral("picked/Text Editor.desktop"),
                                    "[Desktop Entry]\nType=Application\nName=Gedit Deluxe\nExec=/no/such/gedit %U\n");
    const QString bare = dir.write(QStringLiteral("picked/bare-tool.desktop"), "[Desktop Entry]\nType=Application\n");
    // Looks for a visible file dialog for up to 5 seconds and gives null when none appears. The
    // wait keeps the event loop running, which the pending call needs to open its dialog.
    const auto dialog = [] {
        QFileDialog* found = nullptr;
        [[maybe_unused]] const bool shownInTime = QTest::qWaitFor(
            [&] {
                for (QWidget* widget : QApplication::topLevelWidgets()) {
                    // Dialogs that are already closed are passed over, so the second and third
                    // rounds find their own.
                    if (auto* d = qobject_cast<QFileDialog*>(widget); d && d->isVisible())
                        found = d;
                }
                return found != nullptr;
            },
            5000);
        return found;
    };

    // As a user does: type the file's path into the name field.
    const auto choose = [](QFileDialog* d, const QString& path) {
        // The name belongs to the line edit inside Qt's own file dialog; a native dialog would not
        // have it.
        auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // Inside a lambda this ends only the lambda; the test itself goes on.
        ASSERT_NE(name, nullptr);
        name->setText(path);
    };
    // Kept as a task: waiting for the answer here would block, since the dialog is closed only
    // further down.
    auto picking = app.invokeMethod(QStringLiteral("pickAppFromDisk"));
    QFileDialog* shown = dialog();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->windowTitle(), QStringLiteral("Выберите приложение"));
    EXPECT_EQ(shown->labelText(QFileDialog::Accept), QStringLiteral("Выбрать"));
    EXPECT_EQ(shown->directory().absolutePath(), QStringLiteral("/usr/share/applications"));
    EXPECT_EQ(shown->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(shown->windowModality(), Qt::ApplicationModal);
    choose(shown, entry);
    // QFileDialog declares accept() as protected, so it is called through the base class, where it
    // is public.
    static_cast<QDialog*>(shown)->accept();

    EXPECT_EQ(runTask(std::move(picking)), QVariant(QVariantMap{{"packageName", QStringLiteral("gedit")},
                                                                {"appName", QStringLiteral("Gedit Deluxe")},
                                                                {"uid", qint64(0)},
                                                                {"isSystem", false}}));

    // An entry without a name or a program goes by its file's name.
    auto pickingBare = app.invokeMethod(QStringLiteral("pickAppFromDisk"));
    shown = dialog();
    ASSERT_NE(shown, nullptr);
    choose(shown, bare);
    static_cast<QDialog*>(shown)->accept();
    EXPECT_EQ(runTask(std::move(pickingBare)), QVariant(QVariantMap{{"packageName", QStringLiteral("bare-tool")},
                                                                    {"appName", QStringLiteral("bare-tool")},
                                                                    {"uid", qint64(0)},
                                                                    {"isSystem", false}}));

    auto cancelled = app.invokeMethod(QStringLiteral("pickAppFromDisk"));
    shown = dialog();
    ASSERT_NE(shown, nullptr);
    // Cancelling needs no cast, because QFileDialog leaves the public reject() as it is.
    shown->reject();
    EXPECT_FALSE(runTask(std::move(cancelled)).isValid());
}

TEST_F(VpnChannelTest, OpenUrlOpensOnlyAValidUrl)
{
    // The desktop hands this scheme to the browser's setSource slot.
    QTextBrowser opened;
    // With the handler in place the address ends up in `opened`, and no browser is started on the
    // machine.
    QDesktopServices::setUrlHandler(QStringLiteral("orbvanetest"), &opened, "setSource");
    // The second address has a space in its host, which makes it invalid for QUrl.
    for (const char* text : {"", "orbvanetest://bad host/"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(call(QStringLiteral("openUrl"), QVariantMap{{"url", QString::fromLatin1(text)}}).isValid());
        // The answer is null for a good address as well, so the untouched source is the proof that
        // nothing was opened.
        EXPECT_TRUE(opened.source().isEmpty());
    }
    EXPECT_FALSE(
        call(QStringLiteral("openUrl"), QVariantMap{{"url", QStringLiteral("orbvanetest://open/page")}}).isValid());
    // The handler is registered for the whole process and refers to a local object, so it is
    // removed before the test ends.
    QDesktopServices::unsetUrlHandler(QStringLiteral("orbvanetest"));
    EXPECT_EQ(opened.source(), QUrl(QStringLiteral("orbvanetest://open/page")));
}

TEST_F(VpnChannelTest, MoveToBackgroundHidesTheApplicationsWindowsButNotTheFloatingButtons)
{
    // Takes the place of the application's main window: an ordinary top-level widget with no tie
    // to the channel.
    QWidget window;
    window.show();
    ASSERT_TRUE(window.isVisible());
    ASSERT_TRUE(vpn.floatingButtons());
    // One target with the client id "c1", whose button is then found by the object name "vpn_c1".
    call(QStringLiteral("setFloatingOverlay"),
         QVariantMap{{"enabled", true},
                     {"targets", QVariantList{QVariantMap{{"n", 1}, {"clientId", "c1"}, {"owner", true}}}}});
    QWidget* floating = nullptr;
    // The button need not be there when the call returns, so it is waited for. The pointer is used
    // again after the windows are hidden.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String("vpn_c1") && widget->isVisible())
                floating = widget;
        return floating != nullptr;
    }));
    EXPECT_FALSE(call(QStringLiteral("moveToBackground")).isValid());
    EXPECT_FALSE(window.isVisible());
    // Nothing would bring it back: raising shows the main window only, and
    // the same target list again changes nothing.
    EXPECT_TRUE(floating->isVisible());
}

// --- the self-updater's rows ------------------------------------------------

TEST_F(VpnChannelTest, DownloadAndInstallReadsItsArgumentsAsText)
{
    // The state before any start. Each pass of the loop below must then replace "idle" by "error".
    EXPECT_EQ(call(QStringLiteral("getUpdateState")),
              QVariant(QVariantMap{{QStringLiteral("status"), QStringLiteral("idle")}, {QStringLiteral("pct"), 0}}));
    // A missing map, a missing or non-text "url": the empty address.
    for (const QVariant& arguments :
         {QVariant(), QVariant(QVariantMap{}), QVariant(QVariantMap{{"url", 42}, {"sha", QStringLiteral("ab")}}),
          QVariant(QVariantList{QStringLiteral("https://example.org/p.deb")})}) {
        // Values are not converted: the number 42 is not taken as an address, and a list is not
        // searched although it holds a valid one. The update is refused before any transfer, so
        // the percentage stays at 0.
        EXPECT_EQ(call(QStringLiteral("downloadAndInstall"), arguments), QVariant(QStringLiteral("error")));
        EXPECT_EQ(
            call(QStringLiteral("getUpdateState")),
            QVariant(QVariantMap{{QStringLiteral("status"), QStringLiteral("error")}, {QStringLiteral("pct"), 0}}));
    }
}
