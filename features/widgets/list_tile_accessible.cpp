/*
 * Describes a ListTile to assistive tools, reading everything from the live tile at each query. A
 * switch tile is recognised first, then an exclusive choice, and what remains is a plain list
 * item; role() and state() must keep that same order. Actions end in the tile's clicked() signal,
 * like a mouse or key tap.
 */
#include "features/widgets/list_tile_accessible.h"

#include "features/widgets/list_tile.h"
#include "features/widgets/switch_tile.h"

namespace orbvane {

ListTileAccessible::ListTileAccessible(ListTile* tile) : QAccessibleWidget(tile, QAccessible::ListItem) {}

ListTile* ListTileAccessible::tile() const
{
    // The constructor accepts nothing but a ListTile, so the cast needs no check.
    return static_cast<ListTile*>(widget());
}

bool ListTileAccessible::isSwitch() const
{
    return qobject_cast<const SwitchTile*>(widget()) != nullptr;
}

QAccessible::Role ListTileAccessible::role() const
{
    if (isSwitch())
        return QAccessible::CheckBox;
    return tile()->isExclusiveChoice() ? QAccessible::RadioButton : QAccessible::ListItem;
}

QAccessible::State ListTileAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    if (const auto* switchTile = qobject_cast<const SwitchTile*>(widget())) {
        state.checkable = true;
        state.checked = switchTile->isChecked();
    } else if (tile()->isExclusiveChoice()) {
        state.checkable = true;
        state.checked = tile()->isSelected();
    }
    return state;
}

QString ListTileAccessible::text(QAccessible::Text t) const
{
    switch (t) {
    case QAccessible::Name:
        // An accessible name set on the widget wins over the title, but ListTile::setTitle()
        // overwrites it with the new title.
        return tile()->accessibleName().isEmpty() ? tile()->title() : tile()->accessibleName();
    case QAccessible::Description:
        return tile()->accessibleDescription().isEmpty() ? tile()->subtitle() : tile()->accessibleDescription();
    default:
        return QAccessibleWidget::text(t);
    }
}

QStringList ListTileAccessible::actionNames() const
{
    QStringList names;
    // NoFocus is how a tile that cannot be tapped shows itself here.
    if (tile()->focusPolicy() != Qt::NoFocus && tile()->isEnabled()) {
        names << (isSwitch() ? toggleAction() : pressAction());
    }
    return names + QAccessibleWidget::actionNames();
}

void ListTileAccessible::doAction(const QString& actionName)
{
    // Checking against actionNames() keeps a disabled tile from being clicked, and a press sent to
    // a switch goes to the base class.
    if ((actionName == pressAction() || actionName == toggleAction()) && actionNames().contains(actionName)) {
        emit tile()->clicked();
        return;
    }
    QAccessibleWidget::doAction(actionName);
}

} // namespace orbvane
