/*
 * Passes a field's key presses to arrowFocusNav() through a Qt event filter that the constructor
 * installs. A press reported as handled is swallowed here; other events take their normal way.
 */
#include "features/routing/arrow_focus_filter.h"

#include "features/widgets/arrow_focus_nav.h"

#include <QKeyEvent>
#include <QWidget>

namespace orbvane {

ArrowFocusFilter::ArrowFocusFilter(QWidget& field) : QObject(&field)
{
    field.installEventFilter(this);
}

void ArrowFocusFilter::install(QWidget& field)
{
    new ArrowFocusFilter(field);
}

bool ArrowFocusFilter::eventFilter(QObject* watched, QEvent* event)
{
    auto* field = qobject_cast<QWidget*>(watched);
    // The type is tested before the cast, since only key events may be treated as a QKeyEvent.
    if (field && event->type() == QEvent::KeyPress &&
        arrowFocusNav(*field, *static_cast<QKeyEvent*>(event)) == KeyResult::handled)
        return true;
    return QObject::eventFilter(watched, event);
}

} // namespace orbvane
