#pragma once

#include "core/app/capture_services.h"
#include "core/app/unavailable_capture_services.h"
#include "core/capture/audio_recorder.h"
#include "core/capture/clipboard_access.h"
#include "core/capture/clipboard_paste_queue.h"
#include "core/capture/photo_capture.h"
#include "core/capture/screen_recorder.h"
#include "core/capture/voice_note_recorder.h"

#include <functional>
#include <memory>

namespace orbvane {

class AppContainer;
class CapturePages;

// The capture services the overlay actions, the tray and the intake of
// shared items use, over the real devices: the text-note editor and the
// camera page pushed over the caller's screen, the one voice recorder and
// screen recorder of the run, the clipboard paste queue. Temporary captures
// go to the container's private folder. Lives on the event loop.
class AppCaptureServices : public CaptureServices {
public:
    // What the services capture with; desktop() gives the real ones, tests
    // fakes.
    struct Devices {
        AudioRecorderFactory microphone;
        // Finds ffmpeg (asked once per run).
        ScreenRecorder::Locator ffmpeg;
        std::unique_ptr<ClipboardAccess> clipboard;
        // The editor and camera pages over a screen.
        std::function<std::unique_ptr<CapturePages>(const ScreenContext&)> pages;
    };
    static Devices desktop();

    AppCaptureServices(AppContainer& app, Devices devices);
    ~AppCaptureServices() override;

    QCoro::Task<std::optional<TextNote>> composeTextNote(const ScreenContext* context) override;
    QCoro::Task<int> saveClipboardToNotes(QString root, QString imageFormat, QString textFormat) override;

    bool voiceRecording() const override;
    QString voiceRecordingSlot() const override;
    QString voiceLastError() const override;
    QCoro::Task<bool> startVoice(QString slot) override;
    QCoro::Task<std::optional<QString>> stopAndSaveVoice(QString root) override;

    QCoro::Task<std::optional<QString>> captureScreenshot(QString root) override;

    bool screenRecording() const override;
    QString screenRecordLastError() const override;
    bool screenRecordDenied() const override;
    QCoro::Task<void> startScreenRecord(QString root) override;
    QCoro::Task<std::optional<QString>> stopScreenRecord() override;

    QCoro::Task<int> shootPhotos(const ScreenContext* context, QString root) override;
    QCoro::Task<std::optional<QString>> pickShareFolder(const ScreenContext* context, QString root, int itemCount,
                                                        bool showHidden) override;

private:
    QCoro::Task<QStringList> cameraPage();

    AppContainer& _app;
    Devices _devices;
    VoiceNoteRecorder _voice;
    ScreenRecorder _screen;
    PhotoCapture _photos;
    ClipboardPasteQueue _pastes;
    UnavailableCaptureServices _unavailable;
    // The screen the camera page of the running shoot opens over.
    const ScreenContext* _cameraContext = nullptr;
};

} // namespace orbvane
