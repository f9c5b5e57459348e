/*
 * Draws a globe from two ellipses and a line, sized relative to the disc so that it shrinks with
 * it during a press flash.
 */
#include "runner/overlays/remote_overlay_button.h"

#include <QPainter>

namespace orbvane {

RemoteOverlayButton::RemoteOverlayButton(const OverlayEnvironment& environment, const QString& identifier)
    : RoundOverlayButton(environment, identifier, OverlayPress::kMenuHoldMs)
{
}

void RemoteOverlayButton::drawGlyph(QPainter& painter, const QRectF& disc) const
{
    // A disc 36 px wide leaves 36 x 0.44 = 15.84 px for the globe; the inner ellipse takes 40 % of
    // that, about 6.3 px.
    const QRectF g =
        disc.adjusted(0.28 * disc.width(), 0.28 * disc.height(), -0.28 * disc.width(), -0.28 * disc.height());
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1.6));
    painter.drawEllipse(g);
    painter.setPen(QPen(Qt::white, 1.4));
    painter.drawEllipse(g.adjusted(0.3 * g.width(), 0, -0.3 * g.width(), 0));
    painter.drawLine(QPointF(g.left(), g.center().y()), QPointF(g.right(), g.center().y()));
}

} // namespace orbvane
