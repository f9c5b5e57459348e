/*
 * Checks Qt's hover flag against the cursor's present position within the widget.
 */
#include "features/widgets/pointer_hover.h"

#include <QCursor>
#include <QWidget>

namespace orbvane {

bool pointerIsOver(const QWidget& widget)
{
    return widget.underMouse() && widget.rect().contains(widget.mapFromGlobal(QCursor::pos()));
}

} // namespace orbvane
