/*
 * Recolours an icon in an off-screen pixmap, at the target device's pixel ratio, and then draws
 * it.
 */
#include "features/widgets/icon_painter.h"

#include <QPainter>
#include <QPixmap>

namespace orbvane {

void IconPainter::paint(QPainter& painter, const QIcon& icon, const QRect& rect, const QColor& color)
{
    if (icon.isNull() || rect.isEmpty()) {
        return;
    }
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    QPixmap pixmap = icon.pixmap(rect.size(), ratio);
    {
        QPainter tint(&pixmap);
        // SourceIn keeps the pixmap's alpha and replaces its colours; tinting the target directly
        // would recolour what is already there.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(pixmap.rect(), color);
    }
    painter.drawPixmap(rect, pixmap);
}

} // namespace orbvane
