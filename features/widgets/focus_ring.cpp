/*
 * Draws a two-tone focus ring and decides when it shows. The ring object is a direct child of its
 * control, found again through that parentage, and filters the control's events to remember how
 * focus arrived; isShown() combines that with the present focus and the forced flag. The object
 * draws nothing by itself: paint() has to be called with a painter.
 */
#include "features/widgets/focus_ring.h"

#include "theme/theme_scope.h"

#include <QFocusEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace orbvane {
namespace {

FocusRing* ringOf(const QWidget& control)
{
    return control.findChild<FocusRing*>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

FocusRing::FocusRing(QWidget& control) : QObject(&control)
{
    setObjectName(QStringLiteral("focusRing"));
    control.installEventFilter(this);
}

void FocusRing::attach(QWidget& control)
{
    if (ringOf(control) == nullptr)
        new FocusRing(control);
}

bool FocusRing::isShown(const QWidget& control)
{
    const FocusRing* ring = ringOf(control);
    // Without a ring attached there is no record of how focus came, so any focus counts.
    if (ring == nullptr)
        return control.hasFocus();
    return ring->_forced || (control.hasFocus() && ring->_fromKeyboard);
}

void FocusRing::setForced(QWidget& control, bool forced)
{
    attach(control);
    ringOf(control)->_forced = forced;
    control.update();
}

void FocusRing::paint(QPainter& painter, const QWidget& control, const QRectF& shape, double radius)
{
    if (isShown(control))
        paint(painter, shape, radius, ThemeScope::of(&control));
}

void FocusRing::paint(QPainter& painter, const QRectF& bounds, double radius, const AppTheme& theme)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so half its width comes off each side and off the radius: for
    // a radius of 8 the outer path lies 1 px in with radius 7, the inner one 3 px in with radius
    // 5.
    const double half = ringWidth / 2;
    const QRectF outer = bounds.adjusted(half, half, -half, -half);
    painter.setPen(QPen(theme.focusRingColor(), ringWidth));
    painter.drawRoundedRect(outer, std::max(0.0, radius - half), std::max(0.0, radius - half));
    const QRectF inner = outer.adjusted(ringWidth, ringWidth, -ringWidth, -ringWidth);
    const double innerRadius = std::max(0.0, radius - half - ringWidth);
    painter.setPen(QPen(theme.focusRingInnerColor(), ringWidth));
    painter.drawRoundedRect(inner, innerRadius, innerRadius);
    painter.restore();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        // Focus coming back from a popup or another window keeps the way it
        // first came.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            _fromKeyboard = reason != Qt::MouseFocusReason;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace orbvane
