#pragma once

#include "runner/overlays/round_overlay_button.h"

namespace orbvane {

// The remote-access button: a white globe on a disc that is green while
// the slot's file server runs.
class RemoteOverlayButton : public RoundOverlayButton {
    Q_OBJECT
public:
    RemoteOverlayButton(const OverlayEnvironment& environment, const QString& identifier);

protected:
    void drawGlyph(QPainter& painter, const QRectF& disc) const override;
};

} // namespace orbvane
