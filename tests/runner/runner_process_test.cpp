// Starts the real application program the way a user does, without a display.
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

using namespace orbvane::test;

namespace {

// Gives each test a scratch home with its own XDG folders and two process slots. Both processes
// get the same environment, and with it the same runtime folder, which is where the second start
// meets the first.
class RunnerProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program is looked up beside the test binary, so both must be built into the same
        // folder.
        program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("halvora-connect"));
        ASSERT_TRUE(QFile::exists(program)) << program.toStdString();
        for (const char* sub : {"home", "config", "data", "cache", "runtime"})
            QDir().mkpath(home.filePath(QString::fromLatin1(sub)));
        // The XDG rules want the runtime folder open to its owner only, while mkpath leaves a mode
        // that depends on the umask.
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The system environment is the base, so settings such as PATH stay; only the entries
        // below are replaced.
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        // Keep the run away from the user's own session services.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    }

    // Also runs after a failed assertion, so no program outlives its test. Each one gets five
    // seconds to quit on request before it is killed.
    void TearDown() override
    {
        for (QProcess* p : {&app, &second}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000)) {
                    p->kill();
                    p->waitForFinished(5000);
                }
            }
        }
    }

    // A failed ASSERT in here returns from this helper only; the calling test goes on and fails at
    // its own checks.
    void start(QProcess& process)
    {
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, {});
        ASSERT_TRUE(process.waitForStarted(5000));
    }

    // Declared before the processes and so destroyed after them: the folders are still there while
    // a process object goes away.
    TempDir home;
    QString program;
    QProcessEnvironment env;
    QProcess app;
    QProcess second;
};

} // namespace

TEST_F(RunnerProcess, StartsAndStaysUpWithoutADisplay)
{
    start(app);
    QByteArray log;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // readAll empties the buffer and the line may arrive in pieces, so the output is
            // gathered in log across calls.
            log += app.readAll();
            return log.contains("Halvora Connect started");
        },
        10000))
        << log.toStdString();
    // Two more seconds catch a program that prints its start line and then exits.
    QTest::qWait(2000);
    log += app.readAll();
    EXPECT_EQ(app.state(), QProcess::Running) << log.toStdString();

    // A second start hands over to the running one and ends at once.
    start(second);
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_FALSE(second.readAll().contains("Halvora Connect started"));
    // Gives an exit of the first program, set off by the handover, time to be noticed before its
    // state is read.
    QTest::qWait(200);
    EXPECT_EQ(app.state(), QProcess::Running);

    // A session ending quits it in order: a normal exit that cleans up.
    const QString socket = home.filePath(QStringLiteral("runtime/halvora-connect.sock"));
    EXPECT_TRUE(QFile::exists(socket));
    // This sends SIGTERM. A program that did not handle it would end as CrashExit and leave its
    // socket file behind.
    app.terminate();
    ASSERT_TRUE(app.waitForFinished(10000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(socket));
}

TEST_F(RunnerProcess, LogsTheStateFolderTheDevtoolPrints)
{
    const QString devtool = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("orbvane-devtool"));
    ASSERT_TRUE(QFile::exists(devtool)) << devtool.toStdString();
    start(app);
    QByteArray log;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            log += app.readAll();
            return log.contains("Halvora Connect started");
        },
        10000))
        << log.toStdString();
    const QString expected = home.filePath(QStringLiteral("data/halvora-connect"));
    // The newline after the path makes the match exact: a longer path that merely begins with the
    // expected one fails.
    EXPECT_TRUE(log.contains("state folder: " + expected.toUtf8() + "\n")) << log.toStdString();

    QProcess tool;
    // The tool needs the same XDG variables as the program, otherwise the two would work out
    // different folders.
    tool.setProcessEnvironment(env);
    tool.start(devtool, {QStringLiteral("paths")});
    ASSERT_TRUE(tool.waitForFinished(10000));
    EXPECT_TRUE(tool.readAllStandardOutput().contains("\nstate: " + expected.toUtf8() + "\n"));
}
