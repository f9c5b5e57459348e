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
    // The title's colour says on or off only while the item can be chosen;
    // disabled, it is drawn as the menu draws its other disabled items.
    QPalette palette = label->palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, _colour);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, _colour);
    palette.setColor(QPalette::Disabled, QPalette::WindowText,
                     parent->palette().color(QPalette::Disabled, QPalette::Text));
    label->setPalette(palette);
    label->setEnabled(isEnabled());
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
