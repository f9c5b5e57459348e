#pragma once

#include <QList>
#include <QMap>
#include <QPoint>
#include <QRect>

#include <optional>

namespace orbvane {

// Where a file list's items are on screen now (row → rectangle, in one
// coordinate system): what the pointer is over and what a selection band
// covers. Rows scrolled out of view are not in it.
class BrowserItemRects {
public:
    BrowserItemRects() = default;
    explicit BrowserItemRects(QMap<int, QRect> rects) : _rects(std::move(rects)) {}

    const QMap<int, QRect>& rects() const { return _rects; }
    // The first row whose rectangle holds POINT (left and top edges in,
    // right and bottom out), or none.
    std::optional<int> rowAt(const QPoint& point) const;
    // The rows whose rectangle overlaps BAND strictly: one that only touches
    // an edge of the band is left out.
    QList<int> rowsUnder(const QRect& band) const;

private:
    QMap<int, QRect> _rects;
};

// The rectangle between two corners, whichever way the pointer went.
QRect spannedRect(const QPoint& from, const QPoint& to);

} // namespace orbvane
