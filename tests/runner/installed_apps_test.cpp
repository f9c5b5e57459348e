// The user's running applications: processes whose executable an installed
// desktop entry starts.
#include "runner/installed_apps.h"
#include "tests/support/qt_printers.h"
#include "tests/support/temp_dir.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace orbvane;
using orbvane::test::TempDir;

namespace {

// Builds one expected list item. The value under "uid" is the process id, not a user id.
QVariantMap app(const char* packageName, const char* appName, qint64 pid)
{
    return {{QStringLiteral("packageName"), QString::fromUtf8(packageName)},
            {QStringLiteral("appName"), QString::fromUtf8(appName)},
            {QStringLiteral("uid"), pid},
            {QStringLiteral("isSystem"), false}};
}

// A process folder as /proc shows it: its status with the real user id and
// the link to its executable.
void addProcess(const TempDir& dir, int pid, uid_t uid, const QString& executable)
{
    const QString folder = QStringLiteral("proc/%1").arg(pid);
    // arg() replaces every %1 at once, so all four id columns get the same user.
    dir.write(folder + QStringLiteral("/status"), QStringLiteral("Name:\tx\nUid:\t%1\t%1\t%1\t%1\n").arg(uid).toUtf8());
    // Without an executable the link is left out. The link's target need not exist, so made-up
    // paths work.
    if (!executable.isEmpty())
        QFile::link(executable, dir.filePath(folder + QStringLiteral("/exe")));
}

} // namespace

TEST(InstalledApps, ListsTheUsersProcessesThatAnEntryStartsOnceEach)
{
    TempDir dir;
    // Both folders have an editor.desktop. The user's folder is listed first in the sources, so
    // "My Editor" is the name expected.
    dir.write(QStringLiteral("user/apps/editor.desktop"),
              "[Desktop Entry]\nType=Application\nName=My Editor\nExec=editor %F\n");
    dir.write(QStringLiteral("system/apps/editor.desktop"),
              "[Desktop Entry]\nType=Application\nName=System Editor\nExec=/usr/bin/editor\n");
    // The program has to be found behind env and its assignment, and the entry lies in a
    // subfolder.
    dir.write(QStringLiteral("system/apps/kde/browser.desktop"),
              "[Desktop Entry]\nType=Application\nName=Browser\nExec=env A=1 /opt/browser/browser %u\n");
    dir.write(QStringLiteral("system/apps/hidden.desktop"),
              "[Desktop Entry]\nType=Application\nName=Hidden\nExec=hidden-tool\nNoDisplay=true\n");

    // Processes 30 and 12 run the same program and give one item, for the lower id 12, although 30
    // is written first.
    addProcess(dir, 30, 1000, QStringLiteral("/opt/browser/browser"));
    // Linux adds " (deleted)" to the link when the file of a running program has been removed or
    // replaced. It must still match the entry's plain "editor".
    addProcess(dir, 7, 1000, QStringLiteral("/usr/bin/editor (deleted)"));
    addProcess(dir, 12, 1000, QStringLiteral("/opt/browser/browser"));
    addProcess(dir, 40, 0, QStringLiteral("/usr/bin/editor"));         // another user's
    addProcess(dir, 50, 1000, QStringLiteral("/usr/bin/hidden-tool")); // not listed in menus
    addProcess(dir, 60, 1000, QStringLiteral("/usr/bin/bash"));        // no entry
    addProcess(dir, 2, 1000, QString());                               // a kernel thread
    // Only folders named by a number are processes.
    dir.write(QStringLiteral("proc/self-info"), "not a process");

    const InstalledApps::Sources sources{
        dir.filePath(QStringLiteral("proc")),
        {dir.filePath(QStringLiteral("user/apps")), dir.filePath(QStringLiteral("system/apps"))},
        1000};
    EXPECT_EQ(InstalledApps::running(sources),
              (QVariantList{app("editor", "My Editor", 7), app("browser", "Browser", 12)}));

    // With no entries to match, the same processes give an empty list.
    const InstalledApps::Sources nothing{dir.filePath(QStringLiteral("proc")), {}, 1000};
    EXPECT_TRUE(InstalledApps::running(nothing).isEmpty());
}

TEST(InstalledApps, FindsARealRunningProcess)
{
    TempDir dir;
    // A program of our own under a name no other process has.
    const QString program = dir.filePath(QStringLiteral("orbvane-test-app"));
    // A copy, so that the process's executable link names this file and not the system's sleep.
    QFile::copy(QStringLiteral("/bin/sleep"), program);
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    dir.write(QStringLiteral("apps/test.desktop"),
              QStringLiteral("[Desktop Entry]\nType=Application\nName=Test App\nExec=%1\n").arg(program).toUtf8());
    QProcess process;
    // Sleeps long enough to be found, and ends by itself if the test stops early.
    process.start(program, {QStringLiteral("30")});
    ASSERT_TRUE(process.waitForStarted());

    // Everything but the entry folders keeps its default, so the real process list is read.
    InstalledApps::Sources sources;
    sources.applicationDirs = {dir.filePath(QStringLiteral("apps"))};
    const QVariantList apps = InstalledApps::running(sources);
    // Taken before the kill, since QProcess reports 0 once the process has ended.
    const qint64 pid = process.processId();
    process.kill();
    process.waitForFinished();
    // The package name is that of the executable, not of test.desktop.
    EXPECT_EQ(apps, QVariantList{app("orbvane-test-app", "Test App", pid)});
}
