#pragma once

#include <QColor>
#include <QLineF>
#include <QList>
#include <QSizeF>

class QPainter;

namespace orbvane {

// The background's line pattern: thin vertical lines every 80 logical
// pixels and three slanted accent lines leaning from upper right to lower
// left.
class GreenLinesPainter {
public:
    static constexpr QRgb accentColor = 0x3316C784;

    explicit GreenLinesPainter(QColor lineColor, QColor accent = QColor::fromRgba(accentColor))
        : _lineColor(lineColor), _accentColor(accent)
    {
    }

    void paint(QPainter& painter, const QSizeF& size) const;
    bool shouldRepaint(const GreenLinesPainter& previous) const;

    // x = 40, 120, 200, ... while x < width, each from top to bottom.
    static QList<QLineF> verticalLines(const QSizeF& size);
    // Centred on 18 %, 50 % and 82 % of the width.
    static QList<QLineF> slantedLines(const QSizeF& size);

private:
    QColor _lineColor;
    QColor _accentColor;
};

} // namespace orbvane
