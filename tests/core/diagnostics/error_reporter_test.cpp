// The UI error log: entry form, repeats within 10 s, the cut at 512 KiB,
// entries kept before the folder is known, the self-heal schedule and the
// installed hooks.
#include "channel/in_process_messenger.h"
#include "core/diagnostics/error_reporter.h"
#include "core/util/clock.h"
#include "core/util/manual_timer_source.h"
#include "core/vpn/vpn_platform_channel.h"
#include "tests/support/fake_runner.h"
#include "tests/support/file_mode.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <stdexcept>

namespace orbvane {
namespace {

using test::runTask;

// Reporter and timers share one clock, so repeat windows and heal delays are tested without real
// waiting. Each test has its own folder, and the log stays closed until openLog() or install().
class ErrorReporterTest : public ::testing::Test {
protected:
    ManualClock clock{1'700'000'000'000};
    ManualTimerSource timers{clock};
    ErrorReporter reporter{clock, timers};
    test::TempDir dir;

    void openLog() { ASSERT_TRUE(reporter.setLogFolder(dir.path())); }
    QByteArray log()
    {
        // Entries are written in the background; idle() waits until they are on disk, and reading
        // earlier could miss the latest.
        runTask(reporter.idle());
        return dir.read("ui-errors.log");
    }
    // Counts the rule that opens each header, so test messages must not contain it.
    int entries() { return int(log().count("──────── ")); }
};

// --- entry form -------------------------------------------------------------------------

TEST_F(ErrorReporterTest, NoteEntryHasHeaderMessageAndPlace)
{
    openLog();
    reporter.note("  disk gone \n", " FolderIndex.scan ");
    const QString text = QString::fromUtf8(log());
    // Anchored at both ends: the trimmed message and place are all there is, and with no version
    // tag set the header goes straight from the kind to the platform.
    static const QRegularExpression kForm(QStringLiteral("^──────── \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3} "
                                                         "· NOTE · macos\\ndisk gone\\nгде: FolderIndex\\.scan\\n$"));
    EXPECT_TRUE(kForm.match(text).hasMatch()) << text.toStdString();
}

// The log quotes names and addresses: the user's alone, in a folder of
// the user's alone, also when an older version left them open.
TEST_F(ErrorReporterTest, TheLogAndItsFolderAreTheUsersAlone)
{
    const QString folder = dir.filePath("state/halvora");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Readable by others on purpose, so that the 0700 below can only come from setLogFolder() or
    // the write.
    test::setFileMode(folder, 0755);
    ASSERT_TRUE(reporter.setLogFolder(folder));
    reporter.note("disk gone", "here");
    runTask(reporter.idle());
    EXPECT_EQ(test::fileMode(folder), 0700);
    EXPECT_EQ(test::fileMode(folder + "/ui-errors.log"), 0600);

    test::setFileMode(folder + "/ui-errors.log", 0644);
    ErrorReporter later{clock, timers};
    ASSERT_TRUE(later.setLogFolder(folder));
    // No entry was written through the second reporter: setting the folder alone tightens a file
    // that already exists.
    EXPECT_EQ(test::fileMode(folder + "/ui-errors.log"), 0600);
}

TEST_F(ErrorReporterTest, EmptyPlaceAndNoTagLeaveTheirPartsOut)
{
    openLog();
    reporter.note("plain");
    EXPECT_FALSE(log().contains("где: "));
    EXPECT_FALSE(log().contains(" · v"));
    // The tag applies to entries noted from now on and sits between kind and platform.
    reporter.setVersionTag("1.4.0+140");
    reporter.note("tagged");
    EXPECT_TRUE(log().contains(" · NOTE · v1.4.0+140 · macos\ntagged\n"));
}

TEST_F(ErrorReporterTest, StackKeepsItsFirstFortyLines)
{
    openLog();
    QStringList lines;
    for (int i = 1; i <= 45; ++i)
        lines << QStringLiteral("#%1").arg(i);
    reporter.record("ASYNC", "boom", lines.join('\n'));
    const QByteArray text = log();
    // Of 45 lines the last five are gone. The text ends right after #40, so the cut leaves no mark
    // and an absent place adds no line.
    EXPECT_TRUE(
        text.endsWith("boom\n#1\n#2\n#3\n#4\n#5\n#6\n#7\n#8\n#9\n#10\n#11\n#12\n#13\n#14\n#15\n#16\n#17\n#18\n"
                      "#19\n#20\n#21\n#22\n#23\n#24\n#25\n#26\n#27\n#28\n#29\n#30\n#31\n#32\n#33\n#34\n#35\n#36\n"
                      "#37\n#38\n#39\n#40\n"))
        << text.toStdString();
}

// --- repeats ----------------------------------------------------------------------------

TEST_F(ErrorReporterTest, SameNoteWithinTenSecondsIsWrittenOnce)
{
    openLog();
    reporter.note("relay down", "A.b");
    clock.advance(5'000);
    reporter.note("relay down", "A.b");
    EXPECT_EQ(entries(), 1);
    // The note is now at 16 s, 11 s after its last repeat at 5 s and so outside the ten-second
    // window.
    clock.advance(11'000);
    reporter.note("relay down", "A.b");
    EXPECT_EQ(entries(), 2);
}

TEST_F(ErrorReporterTest, NoteRecurringEveryFiveSecondsStaysOneEntry)
{
    openLog();
    // Thirteen notes from 0 to 60 s, each 5 s after the one before. The dropped repeats also renew
    // the window; measured from the written entry alone, a second entry would appear within the
    // minute.
    for (int i = 0; i <= 12; ++i) {
        reporter.note("flapping");
        clock.advance(5'000);
    }
    EXPECT_EQ(entries(), 1);
}

TEST_F(ErrorReporterTest, SignatureIsKindFirstLineAndThreeStackLines)
{
    openLog();
    reporter.record("ASYNC", "bad state\ndetail one", QStringLiteral("a\nb\nc\nd1"));
    // Same kind, same first line and same stack lines a, b, c; only the second message line and
    // the fourth stack line differ, and neither counts.
    reporter.record("ASYNC", "bad state\ndetail two", QStringLiteral("a\nb\nc\nd2"));
    EXPECT_EQ(entries(), 1) << "later lines differ only";
    reporter.record("ASYNC", "bad state", QStringLiteral("a\nb\nX"));
    reporter.record("QT", "bad state\ndetail one", QStringLiteral("a\nb\nc"));
    // X changes the third stack line and QT changes the kind, so both are new entries. The clock
    // has not moved, so time plays no part.
    EXPECT_EQ(entries(), 3);
}

// --- the cut ----------------------------------------------------------------------------

TEST_F(ErrorReporterTest, FileAboveTheCapIsCutToItsLastBytes)
{
    openLog();
    reporter.note("x");
    // Header and timestamp have a fixed width, so each later "x" entry has this same size.
    const qint64 entrySize = log().size();
    // Fill so that the next identical-length entry lands exactly on a size.
    auto fillTo = [&](qint64 size) {
        QFile file(dir.filePath("ui-errors.log"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Filler for the wanted size less one entry; the reporter's next append makes up the rest.
        file.write(QByteArray(size - entrySize, 'f'));
    };
    fillTo(ErrorReporter::kCapBytes);
    // Past the ten-second window, or the same note would be dropped as a repeat and the file would
    // not grow.
    clock.advance(20'000);
    reporter.note("x");
    EXPECT_EQ(log().size(), ErrorReporter::kCapBytes) << "exactly at the cap: kept whole";

    // One byte above the cap triggers the cut, which goes down to kKeepBytes and not merely back
    // to the cap, leaving room before the next one.
    fillTo(ErrorReporter::kCapBytes + 1);
    clock.advance(20'000);
    reporter.note("x");
    const QByteArray cut = log();
    EXPECT_EQ(cut.size(), ErrorReporter::kKeepBytes);
    EXPECT_TRUE(cut.endsWith("x\n")) << "the newest entry stays";
}

// --- before the folder is known ---------------------------------------------------------

TEST_F(ErrorReporterTest, EarlyEntriesWaitInOrderUpToFifty)
{
    // The texts differ, so the repeat filter lets all 52 through and only the limit of fifty
    // applies.
    for (int i = 1; i <= 52; ++i)
        reporter.note(QStringLiteral("early %1").arg(i));
    runTask(reporter.idle());
    EXPECT_EQ(reporter.pendingCount(), 50);
    openLog();
    reporter.note("after");
    const QString text = QString::fromUtf8(log());
    EXPECT_EQ(reporter.pendingCount(), 0);
    // Fifty kept entries plus "after".
    EXPECT_EQ(entries(), 51);
    // The newline in the search keeps "early 1" from matching "early 10".
    EXPECT_LT(text.indexOf("early 1\n"), text.indexOf("early 2\n"));
    EXPECT_LT(text.indexOf("early 50\n"), text.indexOf("after\n"));
    // When the store is full the newcomers are dropped and the oldest kept, so the first errors of
    // a start survive.
    EXPECT_FALSE(text.contains("early 51"));
}

TEST_F(ErrorReporterTest, FolderThatCannotBeMadeLeavesTheLogUnset)
{
    // A plain file stands where the parent folder would be, so making the folder fails.
    dir.write("file", "x");
    EXPECT_FALSE(reporter.setLogFolder(dir.filePath("file/below")));
    EXPECT_FALSE(reporter.logPath());
    EXPECT_TRUE(reporter.logFolder().isEmpty());
}

// --- self-heal --------------------------------------------------------------------------

TEST_F(ErrorReporterTest, SelfHealRunsAtMostThreeTimesPerTenMinutes)
{
    reporter.scheduleSelfHeal();
    reporter.scheduleSelfHeal(); // same frame: one heal
    // Each heal within a window waits 200 ms longer than the one before: 200, 400, then 600.
    EXPECT_EQ(timers.pendingDelays(), std::vector<qint64>{200});
    timers.advance(200);
    EXPECT_EQ(reporter.uiGeneration().state(), 1);

    reporter.scheduleSelfHeal();
    EXPECT_EQ(timers.pendingDelays(), std::vector<qint64>{400});
    timers.advance(400);
    reporter.scheduleSelfHeal();
    EXPECT_EQ(timers.pendingDelays(), std::vector<qint64>{600});
    timers.advance(600);
    EXPECT_EQ(reporter.uiGeneration().state(), 3);

    reporter.scheduleSelfHeal(); // the fourth within the window
    EXPECT_TRUE(timers.pendingDelays().empty());

    // 200 + 400 + 600 = 1,200 ms have passed, so this lands 1 ms beyond a window counted from the
    // first request.
    timers.advance(ErrorReporter::kHealWindowMs - 1'200 + 1);
    reporter.scheduleSelfHeal();
    // Back to 200 and not 600: the count starts over as a whole, although the second and third
    // heals are less than a window old.
    EXPECT_EQ(timers.pendingDelays(), std::vector<qint64>{200});
    timers.advance(200);
    EXPECT_EQ(reporter.uiGeneration().state(), 4);
}

// --- installation -----------------------------------------------------------------------

class InstalledReporterTest : public ErrorReporterTest {
protected:
    // Declared before runner and channel, which are built on its two ends.
    InProcessMessenger messenger;
    test::FakeRunner runner{messenger.platformEnd()};
    VpnPlatformChannel channel{messenger.appEnd()};
};

TEST_F(InstalledReporterTest, InstallTagsEntriesAndRecordsQtErrors)
{
    // Scripted before install(), which asks for the version over the channel.
    runner.script("appVersion",
                  test::FakeRunnerAnswer::reply(QVariantMap{{"versionName", "1.2.3"}, {"versionCode", qint64(45)}}));
    // Kept in memory until install() sets the folder. Its header is formed now, so it stays
    // untagged below although it reaches the file after the version is known.
    reporter.note("before install");
    runTask(reporter.install(channel, dir.filePath("support")));
    EXPECT_EQ(ErrorReporter::installed(), &reporter);
    // Goes through Qt's message handler. The logging category, "default" here, becomes the place
    // of the entry.
    qCritical("widget exploded");
    runTask(reporter.idle());
    const QString log = QString::fromUtf8(dir.read("support/ui-errors.log"));
    EXPECT_TRUE(log.contains(" · NOTE · macos\nbefore install\n")) << log.toStdString();
    EXPECT_TRUE(log.contains(" · QT · v1.2.3+45 · macos\nwidget exploded\nгде: default\n")) << log.toStdString();
    // Warnings pass the same handler but are not recorded.
    qWarning("only a warning");
    runTask(reporter.idle());
    EXPECT_FALSE(dir.read("support/ui-errors.log").contains("only a warning"));
}

TEST_F(InstalledReporterTest, RunnerWithoutVersionLeavesTheTagEmpty)
{
    // No answer for the version is scripted here; install() must still complete and open the log.
    runTask(reporter.install(channel, dir.path()));
    reporter.note("untagged");
    EXPECT_TRUE(log().contains(" · NOTE · macos\nuntagged\n"));
}

TEST_F(InstalledReporterTest, DetachedTaskFailureIsRecordedAsAsync)
{
    runTask(reporter.install(channel, dir.path()));
    ErrorReporter::runDetached([]() -> QCoro::Task<void> {
        throw std::runtime_error("lost in the background");
        // Not reached, yet it makes the lambda a coroutine. Without it the exception would leave
        // the call itself, before runDetached() had a task to watch.
        co_return;
    }());
    // Nobody awaits the detached task, so this entry is the trace its failure leaves.
    EXPECT_TRUE(log().contains(" · ASYNC · macos\nlost in the background\n"));
}

} // namespace
} // namespace orbvane
