#pragma once

#include <QObject>
#include <QRectF>

class QPainter;
class QWidget;

namespace orbvane {

class AppTheme;

// The kit's keyboard focus mark: a two-tone ring just inside a control's
// edge. The outer ring (the theme's focus ring colour) stands out from the
// page around the control, the inner one (its inner colour) from the
// control's own fill, so the mark shows on a filled button as on a flat one,
// in both themes. Once attached to a control it follows the control's focus
// and shows only for focus that came from the keyboard (or from code), not
// from a click, so pointer users see no ring.
class FocusRing : public QObject {
    Q_OBJECT
public:
    static constexpr double ringWidth = 2;

    // Follows the focus of `control` (the ring object becomes its child).
    static void attach(QWidget& control);
    // Whether `control` shows its ring now.
    static bool isShown(const QWidget& control);
    // Shows the ring of `control` without focus: the kit gallery shows the
    // focused look of several controls at once.
    static void setForced(QWidget& control, bool forced);
    // Draws the ring of `control` along `shape` (its outline, in widget
    // coordinates) with corners of `radius`, when it shows.
    static void paint(QPainter& painter, const QWidget& control, const QRectF& shape, double radius);
    // Draws the ring along the rounded rectangle `bounds` (corner `radius`),
    // inside it.
    static void paint(QPainter& painter, const QRectF& bounds, double radius, const AppTheme& theme);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FocusRing(QWidget& control);

    bool _fromKeyboard = false;
    bool _forced = false;
};

} // namespace orbvane
