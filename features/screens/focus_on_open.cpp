/*
 * Posts the focus change through two nested queued calls; the control is the context of both, so
 * deleting it drops them.
 */
#include "features/screens/focus_on_open.h"

#include <QWidget>

namespace orbvane {

void focusOnOpen(QWidget& control)
{
    QWidget* target = &control;
    QMetaObject::invokeMethod(
        target,
        [target] {
            QMetaObject::invokeMethod(
                target, [target] { target->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

} // namespace orbvane
