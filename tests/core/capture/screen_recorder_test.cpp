/*
 * Drives ScreenRecorder against real child processes: the fixture's tests write a small bash
 * script named ffmpeg into a temporary folder and hand its path over through the lookup callback.
 * start() launches the script with sound and, when that exits early, without it; a child that
 * outlives the liveness wait counts as started, and stop() then ends it in ever harder steps. The
 * clock stands still, so the output path is known beforehand. Two plain tests check the argument
 * list and the permission wording without a child.
 */
#include "core/capture/capture_names.h"
#include "core/capture/screen_recorder.h"
#include "core/util/clock.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

// Stand-ins for ffmpeg: shell scripts that behave like it at the edges the
// recorder cares about. The output path is the last argument.
const char* const kExitsAtOnce = "echo '  [x11grab] Cannot open display: Input/output error  ' >&2\nexit 1\n";
// Writes the file and finishes on "q", like ffmpeg.
const char* const kRunsOn = "for a; do out=\"$a\"; done\necho frames > \"$out\"\nread -r -n1 c\nexit 0\n";
// Refuses the variant with sound, records the silent one.
const char* const kNoSound = "case \"$*\" in *pulse*) echo 'default: Connection refused' >&2; exit 1;; esac\n"
                             "for a; do out=\"$a\"; done\necho frames > \"$out\"\nread -r -n1 c\nexit 0\n";
// Ignores "q" and SIGINT: only SIGKILL ends it.
const char* const kStubborn = "trap '' INT\nfor a; do out=\"$a\"; done\necho frames > \"$out\"\n"
                              "while :; do sleep 0.05; done\n";
// Runs past the liveness wait, then exits by itself without writing.
const char* const kExitsLater = "sleep 2\nexit 0\n";

// The recorder is a local of each test body, so it is gone before the clock and the counter that
// it and its callback use.
class ScreenRecorderTest : public ::testing::Test {
protected:
    ManualClock clock{QDateTime(QDate(2026, 3, 7), QTime(9, 5, 3)).toMSecsSinceEpoch()};
    test::TempDir tools;
    test::TempDir root;
    int lookups = 0;

    QString standIn(const char* body)
    {
        // bash rather than sh, because some bodies use read -n1. The file name is fixed, so a
        // second call in one test writes to the same path.
        const QString path = tools.write(QStringLiteral("ffmpeg"), QByteArray("#!/bin/bash\n") + body);
        // Execute lets the script be started directly, read lets bash open it.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    std::unique_ptr<ScreenRecorder> recorderFor(const std::optional<QString>& program)
    {
        ScreenRecorder::Waits waits;
        // Long enough for a failing script to exit, yet shorter than the two seconds kExitsLater
        // sleeps, which must count as running.
        waits.liveness = std::chrono::milliseconds(700);
        waits.quit = std::chrono::milliseconds(400);
        waits.interrupt = std::chrono::milliseconds(400);
        return std::make_unique<ScreenRecorder>(
            [this, program] {
                // Counts real lookups, so a test can tell a kept answer from a second call.
                ++lookups;
                return program;
            },
            clock, waits);
    }
    QString expectedOut() const { return notesFolderOf(root.path()) + QStringLiteral("/2026-03-07_09-05-03.mp4"); }
    // The stand-in writes its file once it runs; a loaded machine may take
    // a while to get there.
    bool recordingWritten() const
    {
        // Size rather than existence: the shell creates the file when it opens the redirection,
        // before echo puts bytes in it. qWaitFor keeps the event loop turning meanwhile.
        return QTest::qWaitFor([this] { return QFileInfo(expectedOut()).size() > 0; }, 10000);
    }
};

TEST_F(ScreenRecorderTest, BothVariantsExitingEarlyFailWithTheTrimmedMessage)
{
    auto recorder = recorderFor(standIn(kExitsAtOnce));
    EXPECT_EQ(test::runTask(recorder->start(root.path())), std::nullopt);
    EXPECT_EQ(recorder->lastError(), QStringLiteral("[x11grab] Cannot open display: Input/output error"));
    EXPECT_TRUE(recorder->lastErrorLooksLikePermission());
    EXPECT_FALSE(recorder->recording());
}

TEST_F(ScreenRecorderTest, TheSilentVariantRunsWhenSoundFailsAndStopFinishesWithQ)
{
    auto recorder = recorderFor(standIn(kNoSound));
    EXPECT_EQ(test::runTask(recorder->start(root.path())), expectedOut());
    // The failed attempt with sound leaves its message behind even though start() succeeded.
    EXPECT_EQ(recorder->lastError(), QStringLiteral("default: Connection refused"));
    // A second start answers the running recording.
    EXPECT_EQ(test::runTask(recorder->start(root.path())), expectedOut());
    // start() may answer after 700 ms while a slow script has yet to write, and stop() withholds
    // the path of an empty file.
    ASSERT_TRUE(recordingWritten());
    EXPECT_EQ(test::runTask(recorder->stop()), expectedOut());
    EXPECT_FALSE(recorder->recording());
    EXPECT_EQ(test::runTask(recorder->stop()), std::nullopt);
}

TEST_F(ScreenRecorderTest, AChildIgnoringQAndInterruptIsKilled)
{
    auto recorder = recorderFor(standIn(kStubborn));
    ASSERT_EQ(test::runTask(recorder->start(root.path())), expectedOut());
    ASSERT_TRUE(recordingWritten());
    // q and the interrupt get 400 ms each, so the kill comes after about 0.8 s; the bytes already
    // written still earn the path.
    EXPECT_EQ(test::runTask(recorder->stop()), expectedOut());
}

TEST_F(ScreenRecorderTest, AChildRunningPastTheWaitCountsAsStartedAndAnEmptyFileIsNotAnswered)
{
    auto recorder = recorderFor(standIn(kExitsLater));
    EXPECT_EQ(test::runTask(recorder->start(root.path())), expectedOut());
    EXPECT_EQ(recorder->lastError(), QString());
    // This script writes no file, so stop() has no path to answer although start() gave one.
    EXPECT_EQ(test::runTask(recorder->stop()), std::nullopt);
}

TEST_F(ScreenRecorderTest, StandardErrorIsCutAfterTheChunkThatCrossesTheLimit)
{
    // Five chunks of 3,000 characters, a pause between them.
    const QString program = standIn("for i in 1 2 3 4 5; do printf 'e%.0s' $(seq 3000) >&2; sleep 0.5; done\nexit 1\n");
    // The script needs about 2.5 s per attempt. With the 700 ms of recorderFor() it would count as
    // started; 30 s lets start() see the exit.
    auto recorder = std::make_unique<ScreenRecorder>([program] { return std::optional<QString>(program); }, clock,
                                                     ScreenRecorder::Waits{.liveness = std::chrono::seconds(30)});
    EXPECT_EQ(test::runTask(recorder->start(root.path())), std::nullopt);
    EXPECT_GE(recorder->lastError().size(), ScreenRecorder::kErrorChars);
    // The pauses keep the chunks from arriving in one read, which would store all 15,000
    // characters; a shorter text shows that later output was dropped.
    EXPECT_LT(recorder->lastError().size(), 5 * 3000);
}

TEST_F(ScreenRecorderTest, NoProgramOrNoRootStartsNothingAndTheLookupIsKept)
{
    auto missing = recorderFor(std::nullopt);
    EXPECT_EQ(test::runTask(missing->start(root.path())), std::nullopt);
    EXPECT_EQ(missing->findBinary(), std::nullopt);
    // start() and findBinary() share one lookup: a missing program is remembered too.
    EXPECT_EQ(lookups, 1);
    EXPECT_FALSE(QFileInfo::exists(notesFolderOf(root.path())));
    auto present = recorderFor(standIn(kRunsOn));
    EXPECT_EQ(test::runTask(present->start(QString())), std::nullopt);
}

TEST(ScreenRecorderArguments, KeepTheOrderAndGrabTheXDisplay)
{
    // The space and the semicolon must stay inside one list element, unquoted and unsplit.
    const QString out = QStringLiteral("/tmp/a b; rm -rf x.mp4");
    const QStringList tail{"-vf",  "mpdecimate", "-fps_mode", "vfr",     "-c:v",      "libx265",    "-preset", "fast",
                           "-crf", "28",         "-pix_fmt",  "yuv420p", "-movflags", "+faststart", "-y",      out};
    // ffmpeg applies options to the input or output that follows them, so order counts: -framerate
    // precedes the display's -i, and the output comes last. Without sound, -an replaces the audio
    // codec options.
    EXPECT_EQ(ScreenRecorder::arguments(out, true, QStringLiteral(":7")),
              QStringList({"-hide_banner", "-loglevel", "error", "-f", "pulse", "-i", "default", "-f", "x11grab",
                           "-framerate", "30", "-i", ":7", "-c:a", "aac", "-b:a", "128k"}) +
                  tail);
    EXPECT_EQ(
        ScreenRecorder::arguments(out, false, QStringLiteral(":0")),
        QStringList({"-hide_banner", "-loglevel", "error", "-f", "x11grab", "-framerate", "30", "-i", ":0", "-an"}) +
            tail);
}

TEST(ScreenRecorderPermission, WordsThatMeanARefusal)
{
    // The upper-case row shows that case is ignored; a refused connection, as in kNoSound, is no
    // permission matter.
    const std::pair<const char*, bool> cases[] = {
        {"INPUT/OUTPUT ERROR", true},
        {"Permission denied", true},
        {"Operation not permitted", true},
        {"operation not authorized", true},
        {"", false},
        {"Connection refused", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(looksLikePermissionError(QString::fromUtf8(text)), expected) << text;
}

} // namespace
} // namespace orbvane
