#include "features/widgets/focus_ring.h"

#include "theme/app_theme.h"

#include <QPainter>

#include <algorithm>

namespace orbvane {

void FocusRing::paint(QPainter& painter, const QRectF& bounds, double radius, const AppTheme& theme)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    const double half = ringWidth / 2;
    const QRectF outer = bounds.adjusted(half, half, -half, -half);
    painter.setPen(QPen(theme.focusRingColor(), ringWidth));
    painter.drawRoundedRect(outer, std::max(0.0, radius - half), std::max(0.0, radius - half));
    const QRectF inner = outer.adjusted(ringWidth, ringWidth, -ringWidth, -ringWidth);
    const double innerRadius = std::max(0.0, radius - half - ringWidth);
    painter.setPen(QPen(theme.focusRingInnerColor(), ringWidth));
    painter.drawRoundedRect(inner, innerRadius, innerRadius);
    painter.restore();
}

} // namespace orbvane
