// The runner's channel against the real helper daemon (started by the test
// on a support folder of its own, with the stand-in engine as sing-box):
// a start from the app's end brings the status words back on the status
// stream, and the daemon's end reads as "disconnected".
#include "channel/event_channel.h"
#include "channel/in_process_messenger.h"
#include "channel/method_channel.h"
#include "runner/login_item.h"
#include "runner/runner_defaults.h"
#include "runner/vpn_channel.h"
#include "tests/runner/support/runner_test_support.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace orbvane;
using namespace orbvane::test;

namespace {

// Uses two folders: the daemon owns the support folder, while the runner's own files live under
// home. The app's end and the runner's end share one in-process messenger, and only the daemon and
// its engine are separate processes.
class HelperDaemonEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(support.filePath(QStringLiteral("bin")));
        // The engine must be in place before the daemon starts, as it is what startVpn will have
        // the daemon run.
        ASSERT_TRUE(QFile::copy(standInEngine(), support.filePath(QStringLiteral("bin/sing-box"))));
        daemon.setProcessChannelMode(QProcess::MergedChannels);
        daemon.start(helperProgram(), {QStringLiteral("--support-dir"), support.path()});
        ASSERT_TRUE(daemon.waitForStarted());
        // A started process is not yet a listening one; the socket file is the sign that the
        // daemon has got that far.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return QFile::exists(support.filePath(QStringLiteral("helper.sock"))); }, 5000));
    }

    void TearDown() override
    {
        // The engine outlives a daemon that was killed outright.
        bool ok = false;
        // If the text is no number, ok stays false and nothing is killed. That matters because
        // toInt() then returns 0, and a signal to process 0 goes to the whole process group of the
        // test.
        const int engine = support.read(QStringLiteral("run/standin-engine.pid")).trimmed().toInt(&ok);
        // A test may have ended the daemon already.
        if (daemon.state() != QProcess::NotRunning) {
            daemon.kill();
            daemon.waitForFinished();
        }
        if (ok)
            ::kill(engine, SIGKILL);
    }

    // Sends the call from the app's end and waits for the task, so tests can read the answer as a
    // plain value.
    QVariant call(const QString& method, const QVariant& arguments = {})
    {
        return runTask(app.invokeMethod(method, arguments));
    }

    TempDir support;
    TempDir home;
    QProcess daemon;
    InProcessMessenger messenger;
    RunnerDefaults defaults{home.filePath(QStringLiteral("runner.json"))};
    LoginItem loginItem{home.filePath(QStringLiteral("autostart.desktop")), QStringLiteral("/opt/halvora-connect")};
    // Every path lies under home except the support folder, which must be the daemon's own for the
    // runner to find its socket.
    HelperLayout layout = [this] {
        HelperLayout l = layoutUnder(home.path());
        l.supportDir = support.path();
        return l;
    }();
    // Declared after all it is built from, so it is also destroyed before them.
    VpnChannel vpn{messenger.platformEnd(), {defaults, loginItem, layout}};
    MethodChannel app{QStringLiteral("orbvane/vpn"), messenger.appEnd()};
    EventChannel status{QStringLiteral("orbvane/vpn_status"), messenger.appEnd()};
};

} // namespace

TEST_F(HelperDaemonEndToEnd, StatusWordsFlowBackAndTheDaemonsEndReadsDisconnected)
{
    QStringList events;
    // Listening starts before the VPN does, or "connecting" could pass unseen.
    runTask(status.listen([&](const QVariant& event) { events.append(event.toString()); }));
    QSignalSpy fanOut(&vpn, &VpnChannel::statusChanged);

    EXPECT_EQ(call(QStringLiteral("getStatus")), QVariant(QStringLiteral("disconnected")));
    const QVariantMap start{{QStringLiteral("config"), QStringLiteral("{}")},
                            {QStringLiteral("engine"), QStringLiteral("singbox")},
                            {QStringLiteral("ownerSlot"), QStringLiteral("s1")}};
    // A successful start answers with no value, which arrives as an invalid QVariant.
    EXPECT_FALSE(call(QStringLiteral("startVpn"), start).isValid());
    // qWaitFor keeps the event loop running, and the status events are delivered through it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return events.size() >= 2; }, 10000)) << events.join(u',').toStdString();
    EXPECT_EQ(events, (QStringList{QStringLiteral("connecting"), QStringLiteral("connected")}));
    EXPECT_EQ(call(QStringLiteral("getStatus")), QVariant(QStringLiteral("connected")));
    // The second line is the ownerSlot given to startVpn above.
    EXPECT_EQ(call(QStringLiteral("getBootVpn")), QVariant(QStringLiteral("0\ns1")));
    const QVariant logs = call(QStringLiteral("getLogs"));
    EXPECT_TRUE(logs.toStringList().join(u'\n').contains(QStringLiteral("orbvane-helper started")));

    // kill() leaves the daemon no chance to send a last word, so the "disconnected" that follows
    // comes from the runner noticing the lost connection.
    daemon.kill();
    ASSERT_TRUE(daemon.waitForFinished());
    EXPECT_TRUE(QTest::qWaitFor([&] { return events.size() >= 3; }, 5000));
    EXPECT_EQ(events.value(2), QStringLiteral("disconnected"));
    // The end is reported once, not once for each side that notices it.
    EXPECT_EQ(events.size(), 3);
    // The same words went to the runner's own listeners.
    ASSERT_EQ(fanOut.size(), 3);
    EXPECT_EQ(fanOut.at(2).at(0).toString(), QStringLiteral("disconnected"));
    // No daemon: the status reads as disconnected.
    EXPECT_EQ(call(QStringLiteral("getStatus")), QVariant(QStringLiteral("disconnected")));
}
