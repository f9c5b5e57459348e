/*
 * Tests VoiceNoteRecorder with a fake audio recorder whose behaviour and counters live in one
 * FakeMicrophone, so a test can steer and inspect recorders it does not hold. A recording first
 * goes to a file in the CaptureTempFolder; stopAndSave() then brings it into the notes folder
 * under a name taken from the clock at that moment. Starts and saves that fail must leave the
 * recorder ready for another start. The last test covers the temporary folder's naming and removal
 * by itself.
 */
#include "core/capture/capture_names.h"
#include "core/capture/capture_temp_folder.h"
#include "core/capture/voice_note_recorder.h"
#include "core/concurrency/executors.h"
#include "core/util/clock.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <stdexcept>
#include <sys/stat.h>

namespace orbvane {
namespace {

// What the fake microphone does; shared by every recorder it makes.
struct FakeMicrophone {
    bool present = true;
    // When set, start() throws this text before it counts the start or notes the path.
    std::optional<std::string> startFailure;
    // Empty makes stop() leave a file of zero bytes.
    QByteArray writes = "audio";
    // When false, stop() still writes the file but answers no path.
    bool stopAnswersPath = true;
    int made = 0;
    int started = 0;
    QStringList paths;
};

// Keeps a reference to the microphone, which must outlive it. The file appears only in stop();
// start() merely remembers the path.
class FakeAudioRecorder : public AudioRecorder {
public:
    explicit FakeAudioRecorder(FakeMicrophone& mic) : _mic(mic) { ++_mic.made; }
    bool hasMicrophone() override { return _mic.present; }
    QCoro::Task<void> start(QString path) override
    {
        // Thrown inside a coroutine, so the failure reaches whoever awaits the task.
        if (_mic.startFailure)
            throw std::runtime_error(*_mic.startFailure);
        ++_mic.started;
        _mic.paths.append(path);
        _path = path;
        co_return;
    }
    QCoro::Task<std::optional<QString>> stop() override
    {
        QFile file(_path);
        file.open(QIODevice::WriteOnly);
        file.write(_mic.writes);
        file.close();
        co_return _mic.stopAnswersPath ? std::optional<QString>(_path) : std::nullopt;
    }

private:
    FakeMicrophone& _mic;
    QString _path;
};

class VoiceNoteRecorderTest : public ::testing::Test {
protected:
    ManualClock clock{QDateTime(QDate(2026, 3, 7), QTime(10, 0, 0)).toMSecsSinceEpoch()};
    Executors executors{Executors::Options{.cpuThreads = 1, .ioThreads = 1}};
    CaptureTempFolder temp{clock};
    FakeMicrophone mic;
    // Declared after mic, temp, clock and executors and so destroyed before them; the factory
    // reaches mic through this.
    VoiceNoteRecorder recorder{[this] { return std::make_unique<FakeAudioRecorder>(mic); }, temp, clock, executors};
    test::TempDir root;
};

TEST_F(VoiceNoteRecorderTest, StartingTwiceRecordsOnceAndStopNamesTheFileAtStopTime)
{
    EXPECT_TRUE(test::runTask(recorder.start(QStringLiteral("slot-a"))));
    // The second start answers true because a recording is running, but neither starts another nor
    // takes over the slot.
    EXPECT_TRUE(test::runTask(recorder.start(QStringLiteral("slot-b"))));
    EXPECT_EQ(mic.started, 1);
    EXPECT_EQ(recorder.slot(), QStringLiteral("slot-a"));
    EXPECT_EQ(recorder.lastError(), QString());
    // The temporary file is in the run's private folder.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(temp.path()).constData(), &info), 0);
    // The mask strips the file type bits from st_mode and leaves the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(mic.paths.first().startsWith(temp.path() + QLatin1Char('/')));

    // 150 seconds on from 10:00:00 gives 10:02:30, the name expected below. Naming by start time
    // would give 10-00-00.
    clock.advance((2 * 60 + 30) * 1000);
    // Occupies the name beforehand, so the save must step aside to " (2)" instead of overwriting.
    root.write(QStringLiteral("#notes/2026-03-07_10-02-30.m4a"), "taken");
    const std::optional<QString> saved = test::runTask(recorder.stopAndSave(root.path()));
    EXPECT_EQ(saved, root.filePath(QStringLiteral("#notes/2026-03-07_10-02-30 (2).m4a")));
    EXPECT_EQ(root.read(QStringLiteral("#notes/2026-03-07_10-02-30 (2).m4a")), "audio");
    EXPECT_FALSE(QFileInfo::exists(mic.paths.first()));
    EXPECT_FALSE(recorder.recording());
    EXPECT_EQ(recorder.slot(), QString());
    EXPECT_EQ(test::runTask(recorder.stopAndSave(root.path())), std::nullopt);
}

TEST_F(VoiceNoteRecorderTest, FailedStartsSayWhy)
{
    mic.present = false;
    EXPECT_FALSE(test::runTask(recorder.start(QStringLiteral("s"))));
    // A missing microphone is reported by this fixed word, a failed start by the exception's own
    // text.
    EXPECT_EQ(recorder.lastError(), QStringLiteral("mic"));
    mic.present = true;
    mic.startFailure = "device busy";
    EXPECT_FALSE(test::runTask(recorder.start(QStringLiteral("s"))));
    EXPECT_EQ(recorder.lastError(), QStringLiteral("device busy"));
    EXPECT_FALSE(recorder.recording());
    mic.startFailure.reset();
    EXPECT_TRUE(test::runTask(recorder.start(QStringLiteral("s"))));
    // A successful start clears the message of the failure before it.
    EXPECT_EQ(recorder.lastError(), QString());
}

TEST_F(VoiceNoteRecorderTest, AnEmptyRecordingOrNoRootIsNotSavedAndTheFileStays)
{
    mic.writes.clear();
    ASSERT_TRUE(test::runTask(recorder.start(QStringLiteral("s"))));
    EXPECT_EQ(test::runTask(recorder.stopAndSave(root.path())), std::nullopt);
    // The empty recording is turned down before the notes folder is made.
    EXPECT_FALSE(QFileInfo::exists(notesFolderOf(root.path())));

    mic.writes = "audio";
    mic.stopAnswersPath = false; // the kept path is used
    ASSERT_TRUE(test::runTask(recorder.start(QStringLiteral("s"))));
    EXPECT_EQ(test::runTask(recorder.stopAndSave(QString())), std::nullopt);
    // With no root to save into, the audio stays in the temporary file and is not lost.
    EXPECT_TRUE(QFileInfo::exists(mic.paths.last()));
    ASSERT_TRUE(test::runTask(recorder.start(QStringLiteral("s"))));
    // The refused save did not block a new start. stop() still answers no path here, so the save
    // relies on the one given to start().
    EXPECT_TRUE(test::runTask(recorder.stopAndSave(root.path())).has_value());
}

TEST(CaptureTempFolder, CapturesWithinOneSecondGetFilesOfTheirOwn)
{
    ManualClock clock(QDateTime(QDate(2026, 3, 7), QTime(9, 5, 3)).toMSecsSinceEpoch());
    QString folder;
    {
        CaptureTempFolder temp(clock);
        const QString a = temp.newFile(QStringLiteral("jpg"));
        // Nothing is written to the first path here, so the second must differ without the caller
        // having created a file.
        const QString b = temp.newFile(QStringLiteral("jpg"));
        const QString c = temp.newFile(QStringLiteral("mp4"));
        EXPECT_EQ(QFileInfo(a).fileName(), QStringLiteral("2026-03-07_09-05-03.jpg"));
        EXPECT_EQ(QFileInfo(b).fileName(), QStringLiteral("2026-03-07_09-05-03-2.jpg"));
        // Names collide per extension: the mp4 needs no suffix beside two jpg files.
        EXPECT_EQ(QFileInfo(c).fileName(), QStringLiteral("2026-03-07_09-05-03.mp4"));
        folder = temp.path();
        EXPECT_NE(QFileInfo(folder).fileName(), QStringLiteral("orbvane-capture-XXXXXX"));
    }
    // Leaving the block destroyed temp, which removes its folder from disk.
    EXPECT_FALSE(QFileInfo::exists(folder));
}

} // namespace
} // namespace orbvane
