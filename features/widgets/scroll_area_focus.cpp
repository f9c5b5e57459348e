/*
 * Takes the focus stop away from scroll areas that hold Tab-focusable controls. A filter on the
 * application watches for Show events: a scroll area being shown is judged by its contents, and a
 * control being shown clears the areas around it. The policy is only set to NoFocus here, not
 * given back later.
 */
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
    // The search goes through all levels and counts hidden widgets too.
    const QList<QWidget*> inside = area.widget()->findChildren<QWidget*>();
    return std::any_of(inside.begin(), inside.end(),
                       [](const QWidget* w) { return (w->focusPolicy() & Qt::TabFocus) != 0; });
}

void releaseAreasAround(const QWidget& control)
{
    for (QWidget* up = control.parentWidget(); up; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up); area && area->focusPolicy() != Qt::NoFocus)
            area->setFocusPolicy(Qt::NoFocus);
    }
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
        auto* widget = qobject_cast<QWidget*>(watched);
        // The filter sees widgets of other windows as well; those are passed over.
        if (widget && widget->window() == _host->window()) {
            if (auto* area = qobject_cast<QScrollArea*>(widget); area && holdsControls(*area))
                area->setFocusPolicy(Qt::NoFocus);
            // A control shown later (content built once its data came) does
            // the same for the scroll areas around it.
            if (widget->focusPolicy() & Qt::TabFocus)
                releaseAreasAround(*widget);
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace orbvane
