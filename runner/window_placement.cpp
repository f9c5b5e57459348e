/*
 * Turns the window's rectangle into settings text and back, and fits a saved rectangle to the
 * screen at hand. The functions keep no state; fromText rejects what it cannot read, while
 * clampedTo corrects what no longer fits.
 */
#include "runner/window_placement.h"

#include <QStringList>

#include <algorithm>

namespace orbvane {

QString WindowPlacement::toText(const QRect& geometry)
{
    return QStringLiteral("%1,%2,%3,%4")
        .arg(geometry.x())
        .arg(geometry.y())
        .arg(geometry.width())
        .arg(geometry.height());
}

std::optional<QRect> WindowPlacement::fromText(const QString& text)
{
    // Empty parts are kept, so "1,2,,4" gets past the count and fails as a number, while
    // "1,2,3,4," has five parts and fails here.
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4) {
        return std::nullopt;
    }
    int numbers[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts[i].trimmed().toInt(&ok);
        if (!ok) {
            return std::nullopt;
        }
    }
    // Only the size must be positive; x and y may be negative, as on a screen left of the primary
    // one.
    if (numbers[2] <= 0 || numbers[3] <= 0) {
        return std::nullopt;
    }
    return QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
}

QRect WindowPlacement::clampedTo(const QRect& saved, const QRect& available, const QSize& minimum)
{
    // The size is settled first, since std::clamp needs a lower bound no greater than the upper
    // one. With 1920x1050 available at (0,30) and a minimum of 400x600, a saved 1000x500 at
    // (1800,-50) becomes 1000x600 at (920,30).
    const int width = std::min(std::max(saved.width(), minimum.width()), available.width());
    const int height = std::min(std::max(saved.height(), minimum.height()), available.height());
    const int x = std::clamp(saved.x(), available.left(), available.left() + available.width() - width);
    const int y = std::clamp(saved.y(), available.top(), available.top() + available.height() - height);
    return {x, y, width, height};
}

} // namespace orbvane
