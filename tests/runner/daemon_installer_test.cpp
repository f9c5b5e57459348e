// Installing the helper daemon: the script run as root (or through pkexec),
// the files it leaves, the systemd unit, waiting for the new daemon, and
// reinstalling for a daemon that is too old. The script runs for real, so
// these tests need root; systemctl and pkexec are recording stand-ins.
#include "channel/in_process_messenger.h"
#include "channel/method_channel.h"
#include "channel/platform_exception.h"
#include "runner/daemon_installer.h"
#include "runner/helper_client.h"
#include "runner/login_item.h"
#include "runner/runner_defaults.h"
#include "runner/vpn_channel.h"
#include "tests/runner/support/runner_test_support.h"
#include "tests/support/recording_daemon.h"
#include "tests/support/run_task.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace orbvane;
using namespace orbvane::test;
using namespace std::chrono_literals;

namespace {

// Each call appends its arguments as one line to the log that the tests compare with kUnitCalls.
// On restart, and only if ORBVANE_TEST_START names a program, it also starts that program in the
// background and records its process id for TearDown. The program's output goes to /dev/null so
// that it does not hold on to the script's own output streams.
const QByteArray kSystemctl = R"sh(#!/bin/bash
printf '%s\n' "$*" >> "$ORBVANE_TEST_LOG"
if [ "$1" = restart ] && [ -n "$ORBVANE_TEST_START" ]; then
  "$ORBVANE_TEST_START" --support-dir "$ORBVANE_TEST_SUPPORT" >/dev/null 2>&1 &
  echo $! > "$ORBVANE_TEST_PID"
fi
)sh";

// A failed stat leaves every field zero, which for owner and group is also root. An ownership
// check alone would therefore pass for a missing file, so the tests pair it with a check of mode
// or contents.
struct FileState {
    unsigned mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    ino_t inode = 0;
};

FileState stateOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits:
    // 0100755 becomes 0755, while a setuid copy would show as 04755 and fail the comparison.
    return {unsigned(info.st_mode & 07777), info.st_uid, info.st_gid, info.st_ino};
}

// The marker keeps a file that cannot be opened apart from an empty one; TearDown relies on it.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Each test gets its own bundle, target tree, command shims and TMPDIR inside one temporary
// folder. installer() builds a new DaemonInstaller from the current layout, so a test may change
// layout between two installations.
class DaemonInstallerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp here, before anything is prepared. TearDown still runs
        // after a skip and then finds no pid file.
        if (::geteuid() != 0)
            GTEST_SKIP() << "the installation script sets root ownership";
        // Quotes, dollar signs and spaces in every path the script names.
        root = work.filePath(QStringLiteral("in\"st$all 'root'"));
        layout = layoutUnder(root);
        layout.sourceDir = work.filePath(QStringLiteral("bun\"dle $HOME"));
        QDir().mkpath(layout.supportDir);
        for (const char* name : {"xray", "sing-box"})
            writeScript(layout.sourceDir + u'/' + QLatin1String(name), QByteArray("#!/bin/sh\necho ") + name + "\n");
        QFile::copy(helperProgram(), layout.sourceDir + QStringLiteral("/orbvane-helper"));
        // The path is relative to the temporary folder and has to spell the same folder name as
        // sourceDir above.
        for (const char* name : {"geosite.dat", "geoip.dat", "geoip-ru.srs", "geosite-ads.srs"})
            work.write(QStringLiteral("bun\"dle $HOME/") + QLatin1String(name), QByteArray("data of ") + name);

        writeScript(shims() + QStringLiteral("/systemctl"), kSystemctl);
        // The shims come first so that their systemctl wins over the machine's; the old PATH stays
        // behind them for the ordinary tools that the scripts call.
        env.set("PATH", (shims() + u':').toUtf8() + qgetenv("PATH"));
        env.set("ORBVANE_TEST_LOG", systemctlLog().toUtf8());
        env.set("ORBVANE_TEST_SUPPORT", layout.supportDir.toUtf8());
        env.set("ORBVANE_TEST_PID", work.filePath(QStringLiteral("daemon.pid")).toUtf8());
        // A value inherited from the caller's environment would make systemctl start a program in
        // tests that expect no daemon.
        env.unset("ORBVANE_TEST_START");
        QDir().mkpath(temporary());
        // With a temporary folder of its own, whatever the installer leaves behind can be told
        // from other programs' files.
        env.set("TMPDIR", temporary().toUtf8());
    }

    void TearDown() override
    {
        const QByteArray pid = readAll(work.filePath(QStringLiteral("daemon.pid"))).trimmed();
        // Without this check the marker would convert to 0, and kill with process id 0 signals the
        // caller's whole process group, the test program included.
        if (pid != "<missing>")
            ::kill(pid_t(pid.toInt()), SIGKILL);
    }

    QString shims() const { return work.filePath(QStringLiteral("shims")); }
    QString systemctlLog() const { return work.filePath(QStringLiteral("systemctl.log")); }
    QString temporary() const { return work.filePath(QStringLiteral("tmp")); }
    QStringList leftInTemporary() const { return QDir(temporary()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }

    // By default the script runs directly, and the uid is one that differs from the root user
    // running the test, so the allowed-uid file shows which of the two was written.
    DaemonInstaller installer(DaemonInstaller::Options options = {.runAsRoot = true, .runnerUid = 4242})
    {
        return DaemonInstaller(client, layout, {.requestTimeout = 5s, .installPolls = 10, .pollInterval = 50ms},
                               options);
    }

    // Declared first because client takes its socket path from it during construction; it is also
    // destroyed last.
    TempDir work;
    QString root;
    HelperLayout layout;
    ScopedEnv env;
    HelperClient client{work.filePath(QStringLiteral("unused.sock"))};
};

// The log of exactly one installation. The order matters: systemd has to reread its unit files
// before it enables and restarts a unit that was just written. Since tests compare the whole log,
// an extra call fails them as well as a missing one.
const QByteArray kUnitCalls = "daemon-reload\n"
                              "enable ru.halvoraconnect.helper.service\n"
                              "restart ru.halvoraconnect.helper.service\n";

} // namespace

// --- the installation -------------------------------------------------------

TEST_F(DaemonInstallerTest, InstallsEveryFileUnderPathsWithQuotesAndDollarSigns)
{
    ASSERT_TRUE(installer().installDaemon());

    for (const char* name : {"xray", "sing-box", "orbvane-helper"}) {
        SCOPED_TRACE(name);
        const QString installed = layout.binDir() + u'/' + QLatin1String(name);
        EXPECT_EQ(readAll(installed), readAll(layout.sourceDir + u'/' + QLatin1String(name)));
        const FileState state = stateOf(installed);
        EXPECT_EQ(state.mode, 0755u);
        EXPECT_EQ(state.owner, 0u);
        EXPECT_EQ(state.group, 0u);
    }
    for (const char* name : {"geosite.dat", "geoip.dat", "geoip-ru.srs", "geosite-ads.srs"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(readAll(layout.binDir() + u'/' + QLatin1String(name)), QByteArray("data of ") + name);
        EXPECT_EQ(stateOf(layout.binDir() + u'/' + QLatin1String(name)).owner, 0u);
    }
    EXPECT_TRUE(QFileInfo(layout.runDir()).isDir());

    EXPECT_EQ(readAll(layout.allowedUidFile()), "4242\n");
    EXPECT_EQ(stateOf(layout.allowedUidFile()).mode, 0644u);
    EXPECT_EQ(stateOf(layout.allowedUidFile()).owner, 0u);

    // The script must reproduce the composed text byte for byte. The layout's paths contain quotes
    // and a dollar sign, so a shell expansion on the way would show up here.
    EXPECT_EQ(QString::fromUtf8(readAll(layout.unitPath())), DaemonInstaller::unitText(layout));
    EXPECT_EQ(stateOf(layout.unitPath()).mode, 0644u);
    EXPECT_EQ(QString::fromUtf8(readAll(layout.propertyListPath())), DaemonInstaller::propertyListText(layout));
    EXPECT_EQ(stateOf(layout.propertyListPath()).mode, 0644u);
    EXPECT_TRUE(layout.unitPath().startsWith(root + QStringLiteral("/etc/systemd/system/")));
    EXPECT_TRUE(layout.propertyListPath().startsWith(root + QStringLiteral("/Library/LaunchDaemons/")));

    EXPECT_EQ(readAll(systemctlLog()), kUnitCalls);
    // Neither the script nor its folder stays behind, nor a half-copied file.
    EXPECT_TRUE(leftInTemporary().isEmpty()) << leftInTemporary().join(u' ').toStdString();
    // Three executables and four data files make seven; a leftover copy would be the eighth.
    EXPECT_EQ(QDir(layout.binDir()).entryList(QDir::Files).size(), 7);
}

TEST_F(DaemonInstallerTest, AReinstallReplacesTheExecutablesByRename)
{
    ASSERT_TRUE(installer().installDaemon());
    const QString daemon = layout.binDir() + QStringLiteral("/orbvane-helper");
    const ino_t before = stateOf(daemon).inode;
    ASSERT_TRUE(installer().installDaemon());
    // Writing into the existing file would keep its inode, while renaming a finished copy over it
    // brings a new one. Linux refuses to write to an executable that is running, but a rename
    // works and leaves the running process its old file.
    EXPECT_NE(stateOf(daemon).inode, before);
    EXPECT_EQ(readAll(daemon), readAll(layout.sourceDir + QStringLiteral("/orbvane-helper")));
}

TEST_F(DaemonInstallerTest, RuleSetsMayBeMissingButNotTheEngineData)
{
    QFile::remove(layout.sourceDir + QStringLiteral("/geoip-ru.srs"));
    QFile::remove(layout.sourceDir + QStringLiteral("/geosite-ads.srs"));
    EXPECT_TRUE(installer().installDaemon());

    // The copy from the installation above is still in binDir, so this also shows that an earlier
    // copy does not stand in for one missing from the bundle.
    QFile::remove(layout.sourceDir + QStringLiteral("/geoip.dat"));
    // The successful installation wrote this log; it has to go before its absence can prove
    // anything about the next run.
    QFile::remove(systemctlLog());
    EXPECT_FALSE(installer().installDaemon());
    // The script stopped there: systemd was not touched.
    EXPECT_FALSE(QFile::exists(systemctlLog()));
    EXPECT_TRUE(leftInTemporary().isEmpty());
}

TEST_F(DaemonInstallerTest, NothingRunsWithoutABundleOrForAPathWithALineBreak)
{
    layout.sourceDir = work.filePath(QStringLiteral("no-bundle"));
    EXPECT_FALSE(installer().installDaemon());

    // The valid bundle is put back so that the line break is the only reason left to refuse.
    layout.sourceDir = work.filePath(QStringLiteral("bun\"dle $HOME"));
    layout.supportDir = root + QStringLiteral("/line\nbreak");
    EXPECT_EQ(installer().installScript(), std::nullopt);
    EXPECT_FALSE(installer().installDaemon());
    EXPECT_FALSE(QFile::exists(systemctlLog()));
}

// --- privileges -------------------------------------------------------------

TEST_F(DaemonInstallerTest, WithoutRootTheScriptRunsThroughPkexecFromAPrivateFolder)
{
    // Records what it was asked to run and the mode of the script's folder,
    // then runs it (the test is root already).
    writeScript(shims() + QStringLiteral("/pkexec"), R"sh(#!/bin/bash
printf '%s\n' "$@" > "$ORBVANE_TEST_PKEXEC"
stat -c %a "$(dirname "$2")" >> "$ORBVANE_TEST_PKEXEC"
exec "$@"
)sh");
    const QString record = work.filePath(QStringLiteral("pkexec.log"));
    env.set("ORBVANE_TEST_PKEXEC", record.toUtf8());
    ASSERT_TRUE(installer({.runAsRoot = false, .runnerUid = 1000}).installDaemon());
    const QStringList lines = QString::fromUtf8(readAll(record)).split(u'\n', Qt::SkipEmptyParts);
    // The recorder writes one argument per line and then the folder's mode, so three lines mean
    // that pkexec got the shell and the script path and nothing else.
    ASSERT_EQ(lines.size(), 3) << lines.join(u'|').toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("/bin/bash"));
    EXPECT_TRUE(lines[1].startsWith(temporary() + QStringLiteral("/orbvane-install-"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("/install.sh")));
    // Only the folder's owner can enter it, which keeps other users from replacing the script
    // before root runs it.
    EXPECT_EQ(lines[2], QStringLiteral("700"));
    EXPECT_EQ(readAll(layout.allowedUidFile()), "1000\n");
    EXPECT_TRUE(leftInTemporary().isEmpty());
}

TEST_F(DaemonInstallerTest, ADismissedDialogInstallsNothingAndLeavesNoScript)
{
    // pkexec exits with 126 when the user dismisses the authentication dialog.
    writeScript(shims() + QStringLiteral("/pkexec"), "#!/bin/sh\nexit 126\n");
    EXPECT_FALSE(installer({.runAsRoot = false, .runnerUid = 1000}).installDaemon());
    EXPECT_FALSE(QFile::exists(layout.binDir() + QStringLiteral("/orbvane-helper")));
    EXPECT_TRUE(leftInTemporary().isEmpty());

    // No pkexec at all.
    QFile::remove(shims() + QStringLiteral("/pkexec"));
    // Deleting the shim is not enough, since a pkexec installed on the machine would then be found
    // further along PATH.
    env.set("PATH", shims().toUtf8());
    EXPECT_FALSE(installer({.runAsRoot = false, .runnerUid = 1000}).installDaemon());
    EXPECT_TRUE(leftInTemporary().isEmpty());
}

// --- through the channel ----------------------------------------------------

class InstallingChannelTest : public DaemonInstallerTest {
protected:
    void SetUp() override
    {
        DaemonInstallerTest::SetUp();
        // The skip in the base SetUp returns only from that function, so it has to be asked about
        // here.
        if (IsSkipped())
            return;
        // Built here and not in a member initializer because the base SetUp fills layout. Fifty
        // polls 100 ms apart give the daemon about five seconds to come up. The uid is 0 because
        // the test, running as root, is itself the daemon's client.
        channel = std::make_unique<VpnChannel>(
            messenger.platformEnd(),
            VpnChannelDependencies{defaults,
                                   loginItem,
                                   layout,
                                   {.requestTimeout = 5s, .installPolls = 50, .pollInterval = 100ms},
                                   {.runAsRoot = true, .runnerUid = 0}});
    }

    QVariant call(const QString& method, const QVariant& arguments = {})
    {
        return runTask(app.invokeMethod(method, arguments));
    }

    // Declared before channel and app, which hold its two ends, so that it outlives both.
    InProcessMessenger messenger;
    RunnerDefaults defaults{work.filePath(QStringLiteral("runner.json"))};
    LoginItem loginItem{work.filePath(QStringLiteral("autostart.desktop")), QStringLiteral("/opt/halvora-connect")};
    std::unique_ptr<VpnChannel> channel;
    MethodChannel app{QStringLiteral("orbvane/vpn"), messenger.appEnd()};
};

TEST_F(InstallingChannelTest, PrepareInstallsAndConnectsOnceSystemdStartsTheDaemon)
{
    // This systemctl starts what was installed, as systemd would.
    env.set("ORBVANE_TEST_START", (layout.binDir() + QStringLiteral("/orbvane-helper")).toUtf8());
    EXPECT_EQ(call(QStringLiteral("prepare")), QVariant(true));
    EXPECT_EQ(readAll(systemctlLog()), kUnitCalls);
    // The installed daemon answers.
    EXPECT_EQ(call(QStringLiteral("getStatus")), QVariant(QStringLiteral("disconnected")));
    // A reachable daemon is not installed again.
    EXPECT_EQ(call(QStringLiteral("prepare")), QVariant(true));
    EXPECT_EQ(readAll(systemctlLog()), kUnitCalls);
}

TEST_F(InstallingChannelTest, PrepareIsFalseWhenNoDaemonComesUp)
{
    // ORBVANE_TEST_START is unset, so restart starts nothing. The script itself succeeds, as the
    // log shows, yet the answer is false and not an error.
    EXPECT_EQ(call(QStringLiteral("prepare")), QVariant(false));
    EXPECT_EQ(readAll(systemctlLog()), kUnitCalls);
    EXPECT_TRUE(leftInTemporary().isEmpty());
}

TEST_F(InstallingChannelTest, OnlyTheExactUnknownCommandReplyReinstalls)
{
    // This daemon keeps listening throughout and plays both the old daemon and its replacement;
    // the installation only writes files and calls the systemctl shim.
    RecordingDaemon daemon(layout.socketPath().toStdString());
    const QVariantMap start{{QStringLiteral("config"), QStringLiteral("{}")}};

    // A reason that merely mentions the words is the daemon's reason.
    daemon.queueReplies({"ERR\nunknown command line option"});
    try {
        call(QStringLiteral("startSelfServer"), start);
        ADD_FAILURE() << "no error";
    } catch (const PlatformException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("unknown command line option"));
    }
    EXPECT_FALSE(QFile::exists(systemctlLog()));
    // The boot VPN never reinstalls.
    daemon.queueReplies({"ERR\nunknown command", "ERR\nunknown command"});
    EXPECT_EQ(call(QStringLiteral("getBootVpn")), QVariant(QStringLiteral("0\n")));
    EXPECT_THROW(call(QStringLiteral("setBootVpn"), QVariantMap{{QStringLiteral("enabled"), true}}), PlatformException);
    EXPECT_FALSE(QFile::exists(systemctlLog()));

    // An old daemon: install, reach the new one and ask once more.
    daemon.queueReplies({"ERR\nunknown command", "OK\n"});
    // One call uses up both replies: the first answers the original request, the second its repeat
    // after the installation.
    EXPECT_FALSE(call(QStringLiteral("startSelfServer"), start).isValid());
    EXPECT_EQ(readAll(systemctlLog()), kUnitCalls);
    daemon.queueReplies({"ERR\nunknown command", "OK\nwpriv\nwpub"});
    EXPECT_EQ(call(QStringLiteral("selfServerWgGenKeys")),
              QVariant(QVariantMap{{QStringLiteral("privateKey"), QStringLiteral("wpriv")},
                                   {QStringLiteral("publicKey"), QStringLiteral("wpub")}}));
    EXPECT_EQ(readAll(systemctlLog()), kUnitCalls + kUnitCalls);

    const auto requests = daemon.requests();
    // One failed start, two boot VPN requests and two for each of the two reinstalling calls: 1 +
    // 2 + 2 + 2 = 7.
    ASSERT_EQ(requests.size(), 7u);
    EXPECT_EQ(requests[3], "SRVSTART\nPORT=443\nCONFIG=2\n{}");
    EXPECT_EQ(requests[4], requests[3]);
    EXPECT_EQ(requests[5], "WGKEYS");
    EXPECT_EQ(requests[6], "WGKEYS");
    // Each reinstall dropped the connection to the replaced daemon.
    EXPECT_EQ(daemon.connectionsAccepted(), 3u);
}
