#include "features/widgets/focus_ring.h"

#include "theme/theme_scope.h"

#include <QFocusEvent>
#include <QPainter>
#include <QWidget>

namespace orbvane {
namespace {

constexpr double kFocusRingWidth = 2;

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
    if (ringOf(control) == nullptr) {
        new FocusRing(control);
    }
}

bool FocusRing::isShown(const QWidget& control)
{
    const FocusRing* ring = ringOf(control);
    if (ring == nullptr) {
        return control.hasFocus();
    }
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
    if (!isShown(control)) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ThemeScope::of(&control).colors().secondary, kFocusRingWidth));
    painter.setBrush(Qt::NoBrush);
    const double inset = kFocusRingWidth / 2;
    painter.drawRoundedRect(shape.adjusted(inset, inset, -inset, -inset), std::max(0.0, radius - inset),
                            std::max(0.0, radius - inset));
    painter.restore();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        // Focus coming back from a popup or another window keeps the way it
        // first came.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
            _fromKeyboard = reason != Qt::MouseFocusReason;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace orbvane
