/*
 * Presents a navigation item to assistive technology as a page tab, reading the selection from the
 * widget at each query and turning the press action into a click.
 */
#include "features/widgets/navigation_item_accessible.h"

#include "features/widgets/navigation_item.h"

namespace orbvane {

NavigationItemAccessible::NavigationItemAccessible(NavigationItem* item) : QAccessibleWidget(item, QAccessible::PageTab)
{
}

NavigationItem* NavigationItemAccessible::item() const
{
    return static_cast<NavigationItem*>(widget());
}

QAccessible::State NavigationItemAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.selectable = true;
    state.checkable = true;
    state.selected = item()->isSelected();
    state.checked = item()->isSelected();
    return state;
}

QStringList NavigationItemAccessible::actionNames() const
{
    return QStringList{pressAction()} + QAccessibleWidget::actionNames();
}

void NavigationItemAccessible::doAction(const QString& actionName)
{
    if (actionName == pressAction()) {
        // Goes through click() so that the view emits destinationSelected as for a tap; the
        // selection itself waits for the owner.
        item()->click();
        return;
    }
    QAccessibleWidget::doAction(actionName);
}

} // namespace orbvane
