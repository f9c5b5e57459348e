#include "features/widgets/scroll_area_focus.h"

#include <QApplication>
#include <QEvent>
#include <QScrollArea>

namespace orbvane {
namespace {

bool holdsControls(const QScrollArea& area)
{
    if (area.widget() == nullptr)
        return false;
    const QList<QWidget*> inside = area.widget()->findChildren<QWidget*>();
    return std::any_of(inside.begin(), inside.end(),
                       [](const QWidget* w) { return (w->focusPolicy() & Qt::TabFocus) != 0; });
}

} // namespace

ScrollAreaFocus::ScrollAreaFocus(QWidget& host) : QObject(&host), _host(&host)
{
    setObjectName(QStringLiteral("scrollAreaFocus"));
    qApp->installEventFilter(this);
}

ScrollAreaFocus::~ScrollAreaFocus()
{
    qApp->removeEventFilter(this);
}

bool ScrollAreaFocus::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && _host) {
        auto* area = qobject_cast<QScrollArea*>(watched);
        if (area && area->focusPolicy() != Qt::NoFocus && area->window() == _host->window() && holdsControls(*area))
            area->setFocusPolicy(Qt::NoFocus);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace orbvane
