// The app's capture services over fake devices: what the overlay buttons,
// the tray and the intake get from the container. Notes, voice, photos,
// screen recordings and pastes land in the root's notes folder; temporary
// captures stay in the container's private folder for the whole run.
#include "core/app/capture_state.h"
#include "core/capture/capture_names.h"
#include "core/capture/capture_temp_folder.h"
#include "core/capture/clipboard_access.h"
#include "features/capture/app_capture_services.h"
#include "features/capture/capture_pages.h"
#include "features/capture/screen_capture_pages.h"
#include "features/container/app_container.h"
#include "features/shell/app_shell.h"
#include "features/shell/root_view.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/screens/app_container_fixture.h"
#include "tests/support/screens/screen_stage.h"
#include "tests/support/temp_dir.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace orbvane {
namespace {

using test::runTask;

// The limit for waiting on a real child process, in real time; the stage's manual clock has no
// effect on it.
constexpr int kWaitMs = 10000;

// What the fake devices did, shared by everything they make.
struct Bench {
    int microphones = 0;
    // Set when a recording starts and used again at stop, which writes the file there.
    QString recordedTo;
    std::optional<TextNote> note;
    // Files the camera page "captured" (made in the run's private folder).
    QStringList photos;
    // Addresses are kept, not copies, so a test can check that pages were asked for exactly the
    // caller's screen.
    QList<const ScreenContext*> pagesFor;
    QString clipboardText;
};

// Keeps no state of its own. The services own the microphone, so its traces go to the Bench, where
// the test can read them.
class BenchMicrophone : public AudioRecorder {
public:
    explicit BenchMicrophone(Bench& bench) : _bench(bench) { ++_bench.microphones; }
    bool hasMicrophone() override { return true; }
    QCoro::Task<void> start(QString path) override
    {
        _bench.recordedTo = path;
        co_return;
    }
    // The file appears only now, with a few bytes in it, so that saving has a real file to move
    // into the notes folder.
    QCoro::Task<std::optional<QString>> stop() override
    {
        QFile file(_bench.recordedTo);
        file.open(QIODevice::WriteOnly);
        file.write("aac");
        co_return std::optional<QString>(_bench.recordedTo);
    }

private:
    Bench& _bench;
};

class BenchClipboard : public ClipboardAccess {
public:
    explicit BenchClipboard(Bench& bench) : _bench(bench) {}
    QStringList filePaths() const override { return {}; }
    QByteArray imageBytes() const override { return {}; }
    QString html() const override { return {}; }
    // Read afresh at each call, so a test can change the clipboard after the services have taken
    // ownership of this object.
    QString text() const override { return _bench.clipboardText; }
    void setFilePaths(const QStringList&) override {}

private:
    Bench& _bench;
};

// Copies are returned: g++ 12 moves a member named by co_return.
class BenchPages : public CapturePages {
public:
    explicit BenchPages(Bench& bench) : _bench(bench) {}
    // The copy leaves the list in the Bench intact; the test still needs it to check that the
    // temporary files are gone.
    QCoro::Task<QStringList> capturePhotosWithCamera() override { co_return QStringList(_bench.photos); }
    QCoro::Task<std::optional<QString>> recordVoiceToTemp() override { co_return std::nullopt; }
    QCoro::Task<std::optional<TextNote>> composeTextNote() override { co_return std::optional<TextNote>(_bench.note); }
    QCoro::Task<std::optional<QString>> askWebUrl() override { co_return std::nullopt; }

private:
    Bench& _bench;
};

// The services made by a test are locals and go before these members, which their fake devices
// point into.
class AppCaptureServicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The file names are built from this moment. It is given in local time, so the expected
        // 2026-03-07_09-05-03 does not depend on the time zone of the machine.
        stage.clock().set(QDateTime(QDate(2026, 3, 7), QTime(9, 5, 3)).toMSecsSinceEpoch());
        stage.open(QStringLiteral("/settings"));
    }

    // Without an argument the services find no ffmpeg. The lambda holds the path by value because
    // the parameter is gone once this returns, while the other factories reach the fixture through
    // this.
    std::unique_ptr<AppCaptureServices> services(std::optional<QString> ffmpeg = std::nullopt)
    {
        return std::make_unique<AppCaptureServices>(
            stage.container(),
            AppCaptureServices::Devices{.microphone = [this] { return std::make_unique<BenchMicrophone>(bench); },
                                        .ffmpeg = [ffmpeg] { return ffmpeg; },
                                        .clipboard = std::make_unique<BenchClipboard>(bench),
                                        .pages = [this](const ScreenContext& context) -> std::unique_ptr<CapturePages> {
                                            bench.pagesFor.append(&context);
                                            return std::make_unique<BenchPages>(bench);
                                        }});
    }
    const ScreenContext& screen() { return stage.view().shell()->screenContext(); }
    // Hidden files are listed too, so a dot file left behind would break the exact comparisons.
    // The order is by name, not by time of creation.
    QStringList notes() const
    {
        return QDir(notesFolderOf(root.path())).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    test::ScreenStage stage;
    Bench bench;
    test::TempDir root;
};

// Pages need a screen to open over, so a null context makes both calls throw CaptureUnavailable.
TEST_F(AppCaptureServicesTest, NotesAndPhotosOpenTheirPagesOverTheCallersScreen)
{
    auto capture = services();
    bench.note = TextNote{QStringLiteral("plan.txt"), QStringLiteral("- tickets")};
    EXPECT_EQ(runTask(capture->composeTextNote(&screen())), bench.note);
    EXPECT_THROW(runTask(capture->composeTextNote(nullptr)), CaptureUnavailable);

    // Two pictures from the camera, taken into the run's private folder.
    CaptureTempFolder& temp = stage.container().captureState().captureTemp();
    // One picture and one video, because the saved name must keep each file's own extension while
    // the numbering runs on across both.
    for (const char* ext : {"jpg", "mp4"}) {
        const QString path = temp.newFile(QLatin1String(ext));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("pixels");
        bench.photos.append(path);
    }
    EXPECT_EQ(runTask(capture->shootPhotos(&screen(), root.path())), 2);
    // Both are saved in the same second, so the suffixes _01 and _02 keep them apart and preserve
    // the order of capture.
    EXPECT_EQ(notes(), (QStringList{"2026-03-07_09-05-03_01.jpg", "2026-03-07_09-05-03_02.mp4"}));
    EXPECT_FALSE(QFileInfo::exists(bench.photos.first())) << "copied temporary files are deleted";
    // One entry comes from the note and one from the photos. The earlier call with a null context
    // left none, so it was refused before a page was made.
    EXPECT_EQ(bench.pagesFor, (QList<const ScreenContext*>{&screen(), &screen()}));
    EXPECT_THROW(runTask(capture->shootPhotos(nullptr, root.path())), CaptureUnavailable);
}

// A recording passes through two places: it grows in the private folder and reaches the notes only
// when it is stopped and saved.
TEST_F(AppCaptureServicesTest, VoiceRecordsIntoTheRunsPrivateFolderAndSavesIntoNotes)
{
    auto capture = services();
    EXPECT_FALSE(capture->voiceRecording());
    EXPECT_TRUE(runTask(capture->startVoice(QStringLiteral("slot-a"))));
    EXPECT_TRUE(capture->voiceRecording());
    EXPECT_EQ(capture->voiceRecordingSlot(), QStringLiteral("slot-a"));
    EXPECT_EQ(capture->voiceLastError(), QString());
    // The microphone writes into the container's folder, mode 0700.
    const QString folder = stage.container().captureState().captureTemp().path();
    EXPECT_EQ(QFileInfo(bench.recordedTo).path(), folder);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    // st_mode also carries the file type, so the mask keeps just the permission bits; 0700 lets
    // nobody but the owner in.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // The saved name takes the moment of saving, not of starting: 09:05:03 plus 61 seconds gives
    // 09-06-04.
    stage.clock().advance(61'000);
    const std::optional<QString> saved = runTask(capture->stopAndSaveVoice(root.path()));
    ASSERT_TRUE(saved);
    EXPECT_EQ(QFileInfo(*saved).fileName(), QStringLiteral("2026-03-07_09-06-04.m4a"));
    EXPECT_FALSE(capture->voiceRecording());
    // With nothing recording, a second stop is harmless and yields no path.
    EXPECT_EQ(runTask(capture->stopAndSaveVoice(root.path())), std::nullopt);
}

TEST_F(AppCaptureServicesTest, PastesQueueAndEachLandsInNotes)
{
    auto capture = services();
    EXPECT_EQ(runTask(capture->saveClipboardToNotes(root.path(), "jpg", "txt")), 0) << "an empty clipboard";
    bench.clipboardText = QStringLiteral("https://example.org/a");
    // Both pastes are under way before either is awaited, and the second is awaited first. Each
    // must still finish with one file, so the queue may not depend on the order in which callers
    // collect their results.
    auto first = capture->saveClipboardToNotes(root.path(), "jpg", "txt");
    auto second = capture->saveClipboardToNotes(root.path(), "jpg", "md");
    EXPECT_EQ(runTask(std::move(second)), 1);
    EXPECT_EQ(runTask(std::move(first)), 1);
    // The same second: the second shortcut takes a free name.
    EXPECT_EQ(notes(),
              (QStringList{"2026-03-07_09-05-03 - example.org (2).url", "2026-03-07_09-05-03 - example.org.url"}));
}

// A missing program is told apart from a refusal: nothing records, yet screenRecordDenied() stays
// false. Screenshots need the program as well and give no path without it.
TEST_F(AppCaptureServicesTest, ScreenRecordingRunsFfmpegAndTellsWhyItDidNot)
{
    auto missing = services();
    runTask(missing->startScreenRecord(root.path()));
    EXPECT_FALSE(missing->screenRecording()) << "no ffmpeg";
    EXPECT_FALSE(missing->screenRecordDenied());
    EXPECT_EQ(runTask(missing->captureScreenshot(root.path())), std::nullopt);

    // A stand-in that records until "q", like ffmpeg.
    test::TempDir tools;
    // The loop leaves the last argument in out, which the script takes as the output path. It
    // writes the file at once and then blocks on one character of input, so the process stays
    // alive until it is told to stop.
    const QString program =
        tools.write(QStringLiteral("ffmpeg"),
                    "#!/bin/bash\nfor a; do out=\"$a\"; done\necho frames > \"$out\"\nread -r -n1 c\nexit 0\n");
    // The services start the script as a program, so its owner needs the execute permission.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    auto capture = services(program);
    runTask(capture->startScreenRecord(root.path()));
    ASSERT_TRUE(capture->screenRecording()) << capture->screenRecordLastError().toStdString();
    // screenRecording() tells that the recording has started, not that the file exists. The child
    // process writes it in its own time, so the test waits for it while events keep running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notes().isEmpty(); }, kWaitMs));
    const std::optional<QString> saved = runTask(capture->stopScreenRecord());
    ASSERT_TRUE(saved);
    // The manual clock has not moved during the real wait, so the name still shows the starting
    // second.
    EXPECT_EQ(QFileInfo(*saved).fileName(), QStringLiteral("2026-03-07_09-05-03.mp4"));
    EXPECT_FALSE(capture->screenRecording());
}

TEST_F(AppCaptureServicesTest, ThePrivateFolderOutlivesTheScreensAndGoesWithTheContainer)
{
    QString first;
    {
        // The inner scope destroys the pages object, as leaving a screen would, while the file it
        // made must remain.
        ScreenCapturePages pages(screen(), nullptr);
        first = pages.temp().newFile(QStringLiteral("jpg"));
        ASSERT_FALSE(first.isEmpty());
    }
    // A camera capture still waiting to be copied survives its screen.
    EXPECT_TRUE(QFileInfo::exists(first));
    ScreenCapturePages again(screen(), nullptr);
    EXPECT_EQ(again.temp().path(), QFileInfo(first).path());
    // Comparing addresses shows that the pages borrow the container's folder and do not open
    // another one at the same path.
    EXPECT_EQ(&again.temp(), &stage.container().captureState().captureTemp());

    QString otherFolder;
    {
        test::AppContainerFixture other;
        // The path is copied out because the container, and the folder object with it, are gone
        // after this scope.
        otherFolder = other.container().captureState().captureTemp().path();
        EXPECT_NE(otherFolder, stage.container().captureState().captureTemp().path()) << "one folder per run";
        // A file is put into the folder so that its removal is checked on a folder that is not
        // empty.
        EXPECT_FALSE(other.container().captureState().captureTemp().newFile(QStringLiteral("m4a")).isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(otherFolder)) << "the folder goes with its container";
}

} // namespace
} // namespace orbvane
