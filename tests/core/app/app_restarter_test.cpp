// The app restarter: the 30-minute rule across restarts through the stamp
// beside the error log, the relaunch and quit, and a failed relaunch that
// keeps the process running.
#include "core/app/app_restarter.h"
#include "core/diagnostics/error_reporter.h"
#include "core/util/clock.h"
#include "core/util/manual_timer_source.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::runTask;

// Milliseconds, the unit of the clock and of the stamps built from it.
constexpr qint64 kMinute = 60'000;

class AppRestarterTest : public ::testing::Test {
protected:
    // Declaration order matters: timers is built on clock, and reporter on both, so the clock must
    // come first and is destroyed last.
    ManualClock clock{1'700'000'000'000};
    ManualTimerSource timers{clock};
    ErrorReporter reporter{clock, timers};
    test::TempDir dir;
    QList<QStringList> started;
    int quits = 0;
    // Empty means that the start callback succeeds; any other text becomes its error.
    QString startFailure;

    // Replaces the two process-wide effects, launching and quitting, with records in the fixture.
    // The callbacks capture this, so a restarter made from these options must not outlive the
    // test.
    AppRestarter::Options options()
    {
        return {.program = "/opt/halvora/halvora-connect",
                .arguments = {"--minimized"},
                .start = [this](const QString& program, const QStringList& arguments) -> tl::expected<void, QString> {
                    // A failed launch returns before the append, so started holds successful
                    // launches only.
                    if (!startFailure.isEmpty())
                        return tl::unexpected(startFailure);
                    started.append(QStringList{program} + arguments);
                    return {};
                },
                .quit = [this] { ++quits; }};
    }

    // Waits for the reporter to become idle before reading, since an entry may still be on its way
    // to the file when restart() returns.
    QString log()
    {
        runTask(reporter.idle());
        return QString::fromUtf8(dir.read("ui-errors.log"));
    }
};

TEST_F(AppRestarterTest, StampDecidesAcrossRestarts)
{
    ASSERT_TRUE(reporter.setLogFolder(dir.path()));
    struct Case {
        const char* name;
        std::optional<QByteArray> stamp; // none: no file
        bool allowed;
    };
    const qint64 now = clock.nowMs();
    // Writes the stamp as local time with milliseconds, so that the exact 30-minute boundary is
    // not blurred by rounding to seconds.
    auto iso = [](qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms).toString(Qt::ISODateWithMs).toUtf8(); };
    // The limit is inclusive: a stamp 29 minutes old blocks, one exactly 30 minutes old allows.
    // Blanks around a valid stamp are tolerated, and an unreadable or empty one counts as no
    // stamp, so a damaged file cannot block restarts.
    for (const Case& c : {
             Case{"no stamp", std::nullopt, true},
             Case{"29 minutes old", iso(now - 29 * kMinute), false},
             Case{"exactly 30 minutes old", iso(now - 30 * kMinute), true},
             Case{"with blanks around it", " " + iso(now - kMinute) + "\n", false},
             Case{"garbage", QByteArray("yesterday, roughly"), true},
             Case{"empty", QByteArray(), true},
         }) {
        // Each case starts without a file, otherwise "no stamp" or a later case could read what an
        // earlier one left.
        QFile::remove(dir.filePath(".last-auto-restart"));
        if (c.stamp)
            dir.write(".last-auto-restart", *c.stamp);
        // A new instance per case has no memory of earlier restarts, so the file alone decides.
        AppRestarter restarter(reporter, clock, timers, options());
        EXPECT_EQ(restarter.allowedNow(), c.allowed) << c.name;
    }
}

TEST_F(AppRestarterTest, RestartRelaunchesNotesStampsAndQuitsASecondLater)
{
    ASSERT_TRUE(reporter.setLogFolder(dir.path()));
    AppRestarter restarter(reporter, clock, timers, options());
    EXPECT_TRUE(restarter.restart("релей не видит устройство 3 проверки подряд"));
    EXPECT_EQ(started, (QList<QStringList>{{"/opt/halvora/halvora-connect", "--minimized"}}));
    EXPECT_TRUE(log().contains(
        "Автоперезапуск приложения: релей не видит устройство 3 проверки подряд\nгде: AppRestarter.restart\n"));
    // Reading the stamp back yields the current clock value to the millisecond, as the clock has
    // not moved since the restart.
    EXPECT_EQ(restarter.readStamp(), clock.nowMs());
    EXPECT_EQ(quits, 0);
    // The quit is due at 1000 ms: nothing has happened after 999, and one more millisecond
    // triggers it exactly once.
    timers.advance(999);
    EXPECT_EQ(quits, 0);
    timers.advance(1);
    EXPECT_EQ(quits, 1);

    clock.advance(10 * kMinute);
    EXPECT_FALSE(restarter.restart("again")) << "within 30 minutes of the first";
    EXPECT_EQ(started.size(), 1);
}

TEST_F(AppRestarterTest, FailedRelaunchKeepsRunningAndStillBlocksTheHalfHour)
{
    ASSERT_TRUE(reporter.setLogFolder(dir.path()));
    startFailure = "cannot start /opt/halvora/halvora-connect: No such file";
    AppRestarter restarter(reporter, clock, timers, options());
    EXPECT_FALSE(restarter.restart("кончились файловые дескрипторы (A.b, случаев: 1)"));
    // Well past the one-second delay of a successful restart, which shows that no quit was
    // scheduled at all.
    timers.advance(5'000);
    EXPECT_EQ(quits, 0) << "the process keeps running";
    EXPECT_TRUE(log().contains("Автоперезапуск не удался: cannot start /opt/halvora/halvora-connect: No such file\n"
                               "где: AppRestarter.restart\n"));
    // From here a launch would succeed, so the refusal below can only come from the time limit
    // that the failed attempt started.
    startFailure.clear();
    EXPECT_FALSE(restarter.restart("retry")) << "no loop of attempts";
    // A second instance over the same folder stands for the next run of the program and learns of
    // the attempt from the stamp file.
    AppRestarter nextRun(reporter, clock, timers, options());
    EXPECT_FALSE(nextRun.allowedNow()) << "the stamp holds for the next instance";
    clock.advance(30 * kMinute);
    EXPECT_TRUE(nextRun.allowedNow());
}

TEST_F(AppRestarterTest, WithoutTheLogFolderOnlyMemoryLimits)
{
    // setLogFolder is not called here, so there is no place for a stamp. The first restart still
    // goes ahead, and the second is refused from what this instance remembers.
    AppRestarter restarter(reporter, clock, timers, options());
    EXPECT_FALSE(restarter.stampFile());
    EXPECT_TRUE(restarter.restart("first"));
    EXPECT_FALSE(restarter.restart("second"));
    EXPECT_FALSE(QFile::exists(dir.filePath(".last-auto-restart")));
}

} // namespace
} // namespace orbvane
