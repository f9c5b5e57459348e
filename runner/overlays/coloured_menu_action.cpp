#include "runner/overlays/coloured_menu_action.h"

#include <QEvent>
#include <QLabel>
#include <QMenu>

namespace orbvane {

ColouredMenuAction::ColouredMenuAction(const QString& title, const QColor& colour, QObject* parent)
    : QWidgetAction(parent), _colour(colour)
{
    setText(title);
}

QWidget* ColouredMenuAction::createWidget(QWidget* parent)
{
    auto* label = new QLabel(text(), parent);
    label->setAccessibleName(text());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, _colour);
    label->setPalette(palette);
    label->setMargin(4);
    label->setIndent(16);
    label->installEventFilter(this);
    return label;
}

bool ColouredMenuAction::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease && isEnabled()) {
        trigger();
        for (QWidget* widget = qobject_cast<QWidget*>(watched); widget; widget = widget->parentWidget()) {
            if (auto* menu = qobject_cast<QMenu*>(widget))
                menu->close();
        }
        return true;
    }
    return QWidgetAction::eventFilter(watched, event);
}

} // namespace orbvane
