/*
 * Picks the next control for a directional focus move by geometry alone. Each descendant of the
 * scope is filtered, measured against the starting box and given a rank, and the lowest rank wins.
 */
#include "features/widgets/directional_focus.h"

#include <QRect>
#include <QWidget>

#include <cstdlib>
#include <limits>
#include <tuple>

namespace orbvane {
namespace {

QRect boxIn(const QWidget& scope, const QWidget& widget)
{
    // Widget positions are relative to their own parents, so boxes are compared in the scope's
    // coordinates.
    return QRect(widget.mapTo(&scope, QPoint(0, 0)), widget.size());
}

bool takesKeyboardFocus(const QWidget& widget)
{
    // Widgets that take focus by click only are left out, and so are those that hand their focus
    // to a proxy.
    return widget.isVisible() && widget.isEnabled() && (widget.focusPolicy() & Qt::TabFocus) && !widget.focusProxy();
}

} // namespace

QWidget* focusNeighbour(const QWidget& scope, const QWidget& from, FocusDirection direction)
{
    const QRect origin = boxIn(scope, from);
    const bool horizontal = direction == FocusDirection::left || direction == FocusDirection::right;
    QWidget* best = nullptr;
    // Rank: controls sharing FROM's row (or column) first, then the gap
    // along the move, then the distance across it.
    std::tuple<int, int, int> bestRank{std::numeric_limits<int>::max(), 0, 0};
    for (QWidget* candidate : scope.findChildren<QWidget*>()) {
        if (candidate == &from || from.isAncestorOf(candidate) || candidate->isAncestorOf(&from) ||
            !takesKeyboardFocus(*candidate))
            continue;
        const QRect box = boxIn(scope, *candidate);
        int gap = 0;
        switch (direction) {
        case FocusDirection::left:
            // QRect::right() is the last pixel inside, hence the + 1: a box ending at pixel 89 has
            // a gap of 10 to one starting at 100, and touching boxes have 0.
            gap = origin.left() - (box.right() + 1);
            break;
        case FocusDirection::right:
            gap = box.left() - (origin.right() + 1);
            break;
        case FocusDirection::up:
            gap = origin.top() - (box.bottom() + 1);
            break;
        case FocusDirection::down:
            gap = box.top() - (origin.bottom() + 1);
            break;
        }
        // A negative gap means the box overlaps the origin along the move or lies on the other
        // side.
        if (gap < 0)
            continue;
        const bool sharesBand = horizontal ? box.top() <= origin.bottom() && box.bottom() >= origin.top()
                                           : box.left() <= origin.right() && box.right() >= origin.left();
        const int across = horizontal ? std::abs(box.center().y() - origin.center().y())
                                      : std::abs(box.center().x() - origin.center().x());
        // Tuples compare from the left, so a control 200 pixels away in the same row, (0, 200, 0),
        // beats a diagonal one at 10, (1, 10, 40).
        const std::tuple<int, int, int> rank{sharesBand ? 0 : 1, gap, across};
        // The strict comparison keeps the earlier candidate on a tie.
        if (!best || rank < bestRank) {
            best = candidate;
            bestRank = rank;
        }
    }
    return best;
}

} // namespace orbvane
