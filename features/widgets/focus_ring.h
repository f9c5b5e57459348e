#pragma once

#include <QRectF>

class QPainter;

namespace orbvane {

class AppTheme;

// The kit's keyboard focus mark: a two-tone ring just inside a control's
// edge. The outer ring (the theme's focus ring colour) stands out from the
// page around the control, the inner one (its inner colour) from the
// control's own fill, so the mark shows on a filled button as on a flat one,
// in both themes.
class FocusRing {
public:
    static constexpr double ringWidth = 2;

    // Draws the ring along the rounded rectangle `bounds` (corner `radius`),
    // inside it.
    static void paint(QPainter& painter, const QRectF& bounds, double radius, const AppTheme& theme);
};

} // namespace orbvane
