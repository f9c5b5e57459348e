/*
 * Joins a list tile and a switch into one control: a click on the tile is forwarded as a click on
 * the switch, which alone holds the checked state.
 */
#include "features/widgets/switch_tile.h"

#include "features/widgets/app_switch.h"

#include <QAccessible>
#include <QSignalBlocker>

namespace orbvane {

SwitchTile::SwitchTile(const QString& title, const QString& subtitle, QWidget* parent)
    : ListTile(title, subtitle, parent), _switch(new AppSwitch)
{
    _switch->setFocusPolicy(Qt::NoFocus);
    _switch->setAccessibleName(title);
    setTrailing(_switch);
    // Bound to clicked, not toggled, so that setChecked() stays silent to listeners.
    connect(_switch, &AppSwitch::clicked, this, [this](bool checked) { emit toggled(checked); });
    // Changes made by code are announced too, and in the tile's name.
    connect(_switch, &AppSwitch::toggled, this, [this] {
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    });
    connect(this, &ListTile::clicked, _switch, &AppSwitch::click);
}

bool SwitchTile::isChecked() const
{
    return _switch->isChecked();
}

void SwitchTile::setChecked(bool checked)
{
    _switch->setChecked(checked);
}

} // namespace orbvane
