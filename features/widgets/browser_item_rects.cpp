/*
 * Answers hit tests over a map of row rectangles: a point gives at most one row, a band can give
 * several. Both lookups walk the QMap, so rows are met in ascending order.
 */
#include "features/widgets/browser_item_rects.h"

#include <algorithm>

namespace orbvane {

std::optional<int> BrowserItemRects::rowAt(const QPoint& point) const
{
    for (auto it = _rects.cbegin(); it != _rects.cend(); ++it) {
        const QRect& r = it.value();
        // The far edge is x plus width because QRect::right() is one less than that.
        if (point.x() >= r.x() && point.x() < r.x() + r.width() && point.y() >= r.y() && point.y() < r.y() + r.height())
            return it.key();
    }
    return std::nullopt;
}

QList<int> BrowserItemRects::rowsUnder(const QRect& band) const
{
    QList<int> rows;
    for (auto it = _rects.cbegin(); it != _rects.cend(); ++it) {
        const QRect& r = it.value();
        if (r.x() + r.width() > band.x() && band.x() + band.width() > r.x() && r.y() + r.height() > band.y() &&
            band.y() + band.height() > r.y())
            rows.append(it.key());
    }
    return rows;
}

QRect spannedRect(const QPoint& from, const QPoint& to)
{
    // Dragging from x 120 to 99 covers 99 up to 120.
    const int left = std::min(from.x(), to.x());
    const int top = std::min(from.y(), to.y());
    // The differences are taken as they are: x 99 and 120 give a width of 21, and equal points an
    // empty rectangle.
    return {left, top, std::max(from.x(), to.x()) - left, std::max(from.y(), to.y()) - top};
}

} // namespace orbvane
