/*
 * Sorts a button's key presses into those that click it, those handed on to its parent, and those
 * the caller still has to handle.
 */
#include "features/widgets/button_keys.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace orbvane {

bool handleButtonKey(QAbstractButton& button, QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        button.click();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        // QAbstractButton would itself move the focus on arrows; true keeps the caller from
        // passing them there, and ignoring lets them travel on.
        event->ignore();
        return true;
    default:
        return false;
    }
}

} // namespace orbvane
