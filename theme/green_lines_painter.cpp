/*
 * Fills the background in two passes: paint draws the upright lines first and the slanted accents
 * over them. shouldRepaint compares the colours only, because the size comes with each paint call.
 */
#include "theme/green_lines_painter.h"

#include <QPainter>

namespace orbvane {

QList<QLineF> GreenLinesPainter::verticalLines(const QSizeF& size)
{
    QList<QLineF> lines;
    for (qreal x = 40; x < size.width(); x += 80) {
        lines.append(QLineF(x, 0, x, size.height()));
    }
    return lines;
}

// The top end lies 0.45 of the height right of the centre, the bottom end as far left: at 1000 by
// 400, f = 0.5 runs from (680, 0) to (320, 400).
QList<QLineF> GreenLinesPainter::slantedLines(const QSizeF& size)
{
    QList<QLineF> lines;
    const qreal w = size.width();
    const qreal h = size.height();
    for (const qreal f : {0.18, 0.5, 0.82}) {
        lines.append(QLineF(f * w + 0.45 * h, 0, f * w - 0.45 * h, h));
    }
    return lines;
}

void GreenLinesPainter::paint(QPainter& painter, const QSizeF& size) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(_lineColor, 1.0));
    painter.drawLines(verticalLines(size));
    painter.setPen(QPen(_accentColor, 1.5));
    painter.drawLines(slantedLines(size));
    painter.restore();
}

bool GreenLinesPainter::shouldRepaint(const GreenLinesPainter& previous) const
{
    return _lineColor != previous._lineColor || _accentColor != previous._accentColor;
}

} // namespace orbvane
