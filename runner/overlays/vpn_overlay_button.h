#pragma once

#include "runner/overlays/round_overlay_button.h"

namespace orbvane {

// The VPN button: a white shield on a disc coloured by the tunnel status.
class VpnOverlayButton : public RoundOverlayButton {
    Q_OBJECT
public:
    VpnOverlayButton(const OverlayEnvironment& environment, const QString& identifier);

protected:
    void drawGlyph(QPainter& painter, const QRectF& disc) const override;
};

} // namespace orbvane
