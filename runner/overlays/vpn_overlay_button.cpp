/*
 * Paints a white shield, 0.55 of the disc's width, centred on the disc.
 */
#include "runner/overlays/vpn_overlay_button.h"

#include "runner/tray_controller.h"

#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace orbvane {

VpnOverlayButton::VpnOverlayButton(const OverlayEnvironment& environment, const QString& identifier)
    : RoundOverlayButton(environment, identifier, OverlayPress::kMenuHoldMs)
{
}

void VpnOverlayButton::drawGlyph(QPainter& painter, const QRectF& disc) const
{
    const qreal side = 0.55 * disc.width();
    // The size is in device pixels, rounded up: a 36 px disc at ratio 2 asks for ceil(39.6) = 40,
    // drawn into 19.8 logical px.
    const QPixmap shield = TrayController::shield(Qt::white, static_cast<int>(std::ceil(side * devicePixelRatioF())));
    QRectF square(0, 0, side, side);
    square.moveCenter(disc.center());
    painter.drawPixmap(square, shield, QRectF(shield.rect()));
}

} // namespace orbvane
