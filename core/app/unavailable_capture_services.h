#pragma once

#include "core/app/capture_services.h"

namespace orbvane {

// The capture services of a build that has none: every capture fails with
// CaptureUnavailable, so the callers show their failure notice (never
// "Clipboard is empty" for a clipboard nobody read); the recorders do not
// start and say why; the camera saves nothing.
class UnavailableCaptureServices : public CaptureServices {
public:
    QCoro::Task<std::optional<TextNote>> composeTextNote(const ScreenContext* context) override;
    QCoro::Task<int> saveClipboardToNotes(QString root, QString imageFormat, QString textFormat) override;
    bool voiceRecording() const override { return false; }
    QString voiceRecordingSlot() const override { return {}; }
    QString voiceLastError() const override { return _voiceError; }
    QCoro::Task<bool> startVoice(QString slot) override;
    QCoro::Task<std::optional<QString>> stopAndSaveVoice(QString root) override;
    QCoro::Task<std::optional<QString>> captureScreenshot(QString root) override;
    bool screenRecording() const override { return false; }
    QString screenRecordLastError() const override { return _recordError; }
    bool screenRecordDenied() const override { return false; }
    QCoro::Task<void> startScreenRecord(QString root) override;
    QCoro::Task<std::optional<QString>> stopScreenRecord() override;
    QCoro::Task<int> shootPhotos(const ScreenContext* context, QString root) override;
    QCoro::Task<std::optional<QString>> pickShareFolder(const ScreenContext* context, QString root, int itemCount,
                                                        bool showHidden) override;

    static constexpr const char* kNotAvailable = "not available";

private:
    QString _voiceError;
    QString _recordError;
};

} // namespace orbvane
