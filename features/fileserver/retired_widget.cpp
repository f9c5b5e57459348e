/*
 * Hides the widget before detaching it, and leaves the deletion to the event loop.
 */
#include "features/fileserver/retired_widget.h"

#include <QWidget>

namespace orbvane {

void retire(QWidget* widget)
{
    if (!widget)
        return;
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

} // namespace orbvane
