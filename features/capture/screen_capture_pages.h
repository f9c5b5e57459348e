#pragma once

#include "features/capture/capture_pages.h"

#include <QPointer>
#include <QWidget>

namespace orbvane {

struct ScreenContext;

class CaptureTempFolder;

// The capture pages as a screen shows them: the camera and the text-note
// editor pushed on the page stack, the voice recorder and the web-link
// dialog over ANCHOR (none without one). Temporary captures go to the
// run's private folder (CaptureState::captureTemp()), which outlives the
// screen, so a capture copied late still finds its file.
class ScreenCapturePages : public CapturePages {
public:
    ScreenCapturePages(const ScreenContext& context, QWidget* anchor);

    QCoro::Task<QStringList> capturePhotosWithCamera() override;
    QCoro::Task<std::optional<QString>> recordVoiceToTemp() override;
    QCoro::Task<std::optional<TextNote>> composeTextNote() override;
    QCoro::Task<std::optional<QString>> askWebUrl() override;

    // Shows each page without waiting for it: what `--open NAME` draws.
    void showCamera();
    void showTextNote();
    void showVoice();
    void showWebLink();

    CaptureTempFolder& temp() { return _temp; }

private:
    const ScreenContext& _context;
    QPointer<QWidget> _anchor;
    CaptureTempFolder& _temp;
};

} // namespace orbvane
