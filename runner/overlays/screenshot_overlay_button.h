#pragma once

#include "runner/overlays/round_overlay_button.h"

namespace orbvane {

// The capture button of the screenshot, photo, notes, text-note and voice
// overlays and of the folder launcher with its sub-buttons: a green disc
// (red while its slot records) with one of eight white pictures. Held for
// 0.5 s it runs its long press; a double click's second release runs the
// double tap (the first already ran the tap).
class ScreenshotOverlayButton : public RoundOverlayButton {
    Q_OBJECT
public:
    enum class Glyph { frame, camera, scan, clipboard, mic, note, folderPerson, record };

    static const QColor kGreen;

    ScreenshotOverlayButton(const OverlayEnvironment& environment, const QString& identifier, Glyph glyph);

    Glyph glyph() const { return _glyph; }

protected:
    void drawGlyph(QPainter& painter, const QRectF& disc) const override;

private:
    Glyph _glyph;
};

} // namespace orbvane
