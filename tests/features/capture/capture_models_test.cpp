/*
 * Runs the logic behind the capture pages without widgets or real devices: the rows of the capture
 * sheet, the note editor, the voice recorder and the camera. Each model gets a manual clock, or
 * timers driven by one, so file names and elapsed times come out exact. The fake recorder and
 * camera write small files at the paths the models hand them, which lets the tests check what is
 * kept, deleted or returned. The coroutine calls are run to their end one at a time, and the state
 * is read between them.
 */
#include "core/capture/capture_temp_folder.h"
#include "core/util/clock.h"
#include "core/util/manual_timer_source.h"
#include "features/capture/camera_capture_model.h"
#include "features/capture/camera_device.h"
#include "features/capture/capture_sheet.h"
#include "features/capture/text_note_editor_model.h"
#include "features/capture/voice_recorder_model.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <stdexcept>

namespace orbvane {
namespace {

AppLocalizations english()
{
    return lookupAppLocalizations(LocaleTag::parse(u"en"));
}

// Local time on purpose: the models write local time into file names, so the expected names hold
// in whatever time zone the tests run.
qint64 march7At(int h, int m, int s)
{
    return QDateTime(QDate(2026, 3, 7), QTime(h, m, s)).toMSecsSinceEpoch();
}

// Whole lists are compared, so a row that is missing, added or moved fails. The value is a fixed
// word apart from the label: "Camera" stands for "photo".
TEST(CaptureSheet, SevenRowsInOrderWithTheirValues)
{
    QStringList labels;
    QStringList values;
    for (const CaptureSheetRow& row : CaptureSheet::rows(english())) {
        labels.append(row.label);
        values.append(row.value);
    }
    EXPECT_EQ(values, (QStringList{"newfolder", "file", "paste", "photo", "urllink", "textnote", "voice"}));
    EXPECT_EQ(labels, (QStringList{"New folder", "Add files", "Paste", "Camera", "Create URL link", "Text note",
                                   "Voice recorder"}));
}

// Blank text counts as no text: it neither enables saving nor asks for confirmation on leaving.
// Text that is saved keeps its outer spaces and line break; only the name is altered, "a/b"
// becoming "a_b.txt".
TEST(TextNoteEditorModel, SaveFollowsTheTextAndNamesAreMadeSafe)
{
    ManualClock clock(march7At(9, 5, 3));
    TextNoteEditorModel model(clock, english());
    EXPECT_EQ(model.state().fileName, QStringLiteral("2026-03-07_09-05-03.txt"));
    EXPECT_FALSE(model.state().saveEnabled);
    EXPECT_EQ(model.save(), std::nullopt);
    model.setText(QStringLiteral(" \n\t "));
    EXPECT_FALSE(model.state().saveEnabled);
    EXPECT_FALSE(model.leaveNeedsConfirm());
    model.setText(QStringLiteral("  buy milk \n"));
    EXPECT_TRUE(model.state().saveEnabled);
    EXPECT_TRUE(model.leaveNeedsConfirm());
    model.setFileName(QStringLiteral("a/b"));
    EXPECT_EQ(model.save(), (TextNote{QStringLiteral("a_b.txt"), QStringLiteral("  buy milk \n")}));
    // An emptied name takes the capture name of the saving moment.
    clock.advance(60'000);
    // Nothing usable is left of "..", so a new name is made. It shows 09-06-03, one minute after
    // the 09-05-03 proposed when the model was built.
    model.setFileName(QStringLiteral(".."));
    EXPECT_EQ(model.save()->fileName, QStringLiteral("2026-03-07_09-06-03.txt"));
}

// The model owns its recorder, so the switches and the stop count live here, where the test can
// still reach them.
struct FakeMic {
    bool present = true;
    bool failStart = false;
    int stops = 0;
};

class ScriptedRecorder : public AudioRecorder {
public:
    explicit ScriptedRecorder(FakeMic& mic) : _mic(mic) {}
    bool hasMicrophone() override { return _mic.present; }
    QCoro::Task<void> start(QString path) override
    {
        // Thrown inside a coroutine, so the error reaches the model when it awaits the task.
        if (_mic.failStart)
            throw std::runtime_error("busy");
        _path = path;
        co_return;
    }
    QCoro::Task<std::optional<QString>> stop() override
    {
        ++_mic.stops;
        // The file is written only at stop, so a test that finds it knows the recorder was really
        // stopped.
        QFile file(_path);
        file.open(QIODevice::WriteOnly);
        file.write("aac");
        co_return QString(_path);
    }

private:
    FakeMic& _mic;
    QString _path;
};

// The model refers to the folder and timers, and its recorder to mic, so all of them live in the
// fixture and outlast it.
class VoiceRecorderModelTest : public ::testing::Test {
protected:
    ManualClock clock{march7At(10, 0, 0)};
    ManualTimerSource timers{clock};
    CaptureTempFolder temp{clock};
    FakeMic mic;
    std::unique_ptr<VoiceRecorderModel> model()
    {
        return std::make_unique<VoiceRecorderModel>(std::make_unique<ScriptedRecorder>(mic), temp, timers, english());
    }
};

// Until start() has finished, the elapsed text is a placeholder and stop() gives nothing.
// Afterwards each second of the timers adds one to the count.
TEST_F(VoiceRecorderModelTest, CountsSecondsOnceStartedAndStopHandsOverTheFile)
{
    auto voice = model();
    EXPECT_TRUE(voice->state().starting);
    EXPECT_EQ(voice->state().elapsed, QStringLiteral("…"));
    // Stop cannot act before the recording has started.
    EXPECT_EQ(test::runTask(voice->stop()), std::nullopt);
    test::runTask(voice->start());
    EXPECT_FALSE(voice->state().starting);
    EXPECT_EQ(voice->state().elapsed, QStringLiteral("00:00"));
    timers.advance(1000);
    timers.advance(1000);
    EXPECT_EQ(voice->state().elapsed, QStringLiteral("00:02"));
    const std::optional<QString> path = test::runTask(voice->stop());
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->endsWith(QStringLiteral("2026-03-07_10-00-00.m4a")));
    EXPECT_TRUE(QFileInfo(*path).size() > 0);
    // The count stays at 00:02, so stopping also ended the ticking.
    timers.advance(5000);
    EXPECT_EQ(voice->state().elapsed, QStringLiteral("00:02"));
}

// An absent microphone and one that throws on start end in the same form, and neither leaves a
// timer pending.
TEST_F(VoiceRecorderModelTest, NoMicrophoneOrAFailedStartShowsTheNoMicForm)
{
    mic.present = false;
    auto without = model();
    test::runTask(without->start());
    EXPECT_TRUE(without->state().noMic);
    EXPECT_EQ(without->state().noMicText, QStringLiteral("No microphone access"));
    mic.present = true;
    mic.failStart = true;
    auto failing = model();
    test::runTask(failing->start());
    EXPECT_TRUE(failing->state().noMic);
    EXPECT_TRUE(timers.pendingDelays().empty());
}

// The fake writes its file when it is stopped. One stop and an empty folder together show that
// cancel() stops the recorder first and deletes afterwards; the other way round the file would
// remain.
TEST_F(VoiceRecorderModelTest, CancelDeletesTheRecording)
{
    auto voice = model();
    test::runTask(voice->start());
    test::runTask(voice->cancel());
    EXPECT_EQ(mic.stops, 1);
    EXPECT_TRUE(QDir(temp.path()).entryList(QDir::Files).isEmpty());
}

// A camera whose pictures and recordings are files it writes itself.
class FakeCamera : public CameraDevice {
public:
    bool readyNow = true;
    bool failRecording = false;
    // When false, the recording is still written but no path is returned, so the model has to fall
    // back on the path it gave at the start.
    bool stopAnswersPath = true;
    int released = 0;

    // The signal is sent from within this call, so a listener hears it only if it connected
    // beforehand.
    void start() override
    {
        if (readyNow)
            emit ready();
    }
    bool isReady() const override { return readyNow; }
    QCoro::Task<bool> takePicture(QString path) override
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("jpeg");
        co_return true;
    }
    QCoro::Task<void> startRecording(QString path) override
    {
        // Fails before the path is stored, so a refused recording leaves nothing behind.
        if (failRecording)
            throw std::runtime_error("busy");
        _video = path;
        co_return;
    }
    QCoro::Task<std::optional<QString>> stopRecording() override
    {
        QFile file(_video);
        file.open(QIODevice::WriteOnly);
        file.write("mp4");
        co_return stopAnswersPath ? std::optional<QString>(_video) : std::nullopt;
    }
    void release() override { ++released; }

private:
    QString _video;
};

class CameraCaptureModelTest : public ::testing::Test {
protected:
    ManualClock clock{march7At(9, 5, 3)};
    ManualTimerSource timers{clock};
    CaptureTempFolder temp{clock};
    FakeCamera camera;
};

// Two photos and a video are taken, and finish() is called with the video still running. It must
// stop the recording itself, put the video last and release the camera once.
TEST_F(CameraCaptureModelTest, PhotosThenAVideoStoppedByFinishInCaptureOrder)
{
    CameraCaptureModel model(camera, temp, timers, english());
    EXPECT_EQ(model.state().count, QString());
    test::runTask(model.shutter());
    test::runTask(model.shutter());
    EXPECT_EQ(model.state().count, QStringLiteral("🖼 2"));
    model.switchMode();
    EXPECT_TRUE(model.state().videoMode);
    // In video mode the tooltip names the camera, the mode that another switch leads back to.
    EXPECT_EQ(model.state().modeTooltip, QStringLiteral("Camera"));
    test::runTask(model.shutter());
    EXPECT_TRUE(model.state().recording);
    model.switchMode(); // not while recording
    EXPECT_TRUE(model.state().videoMode);
    // That is 7503 seconds. Minutes are not folded into hours, so the text reads 125:03.
    timers.advance((125 * 60 + 3) * 1000);
    EXPECT_EQ(model.state().elapsed, QStringLiteral("125:03"));
    camera.stopAnswersPath = false; // the started path is kept
    const QStringList captured = test::runTask(model.finish());
    ASSERT_EQ(captured.size(), 3);
    EXPECT_TRUE(captured[0].endsWith(QStringLiteral("2026-03-07_09-05-03.jpg")));
    // The second photo falls in the same second and gets the suffix -2. The video needs none,
    // since its extension already makes the name free.
    EXPECT_TRUE(captured[1].endsWith(QStringLiteral("2026-03-07_09-05-03-2.jpg")));
    EXPECT_TRUE(captured[2].endsWith(QStringLiteral("2026-03-07_09-05-03.mp4")));
    EXPECT_FALSE(model.state().recording);
    EXPECT_EQ(camera.released, 1);
}

// The shutter does nothing in either mode until the camera is ready, but finish() must still
// return, with an empty list, and release the device.
TEST_F(CameraCaptureModelTest, ACameraThatNeverGetsReadyTakesNothingAndStillFinishes)
{
    camera.readyNow = false;
    CameraCaptureModel model(camera, temp, timers, english());
    test::runTask(model.shutter());
    model.switchMode();
    test::runTask(model.shutter());
    EXPECT_FALSE(model.state().recording);
    EXPECT_TRUE(test::runTask(model.finish()).isEmpty());
    EXPECT_EQ(camera.released, 1);

    // A recording that cannot start changes nothing.
    camera.readyNow = true;
    camera.failRecording = true;
    CameraCaptureModel failing(camera, temp, timers, english());
    failing.switchMode();
    test::runTask(failing.shutter());
    EXPECT_FALSE(failing.state().recording);
    // No timer is left pending, so the elapsed count never began for a recording that failed to
    // start.
    EXPECT_TRUE(timers.pendingDelays().empty());
}

} // namespace
} // namespace orbvane
