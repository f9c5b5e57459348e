#pragma once

#include <QObject>
#include <QRectF>

class QPainter;
class QWidget;

namespace orbvane {

// The keyboard focus ring of the kit's controls: a 2-pixel line in the
// secondary colour just inside the control's shape. It follows a control's
// focus once attached and shows only for focus that came from the keyboard
// (or from code), not from a click, so pointer users see no ring.
class FocusRing : public QObject {
    Q_OBJECT
public:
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FocusRing(QWidget& control);

    bool _fromKeyboard = false;
    bool _forced = false;
};

} // namespace orbvane
