#pragma once

#include "features/widgets/list_tile.h"

namespace orbvane {

class AppSwitch;

// A list tile with a switch at its end; a tap anywhere on the tile flips
// the switch.
class SwitchTile : public ListTile {
    Q_OBJECT
public:
    explicit SwitchTile(const QString& title, const QString& subtitle = QString(), QWidget* parent = nullptr);

    bool isChecked() const;
    // Sets the switch without sending toggled().
    void setChecked(bool checked);
    AppSwitch* switchButton() const { return _switch; }

signals:
    // Only for a change by the user.
    void toggled(bool checked);

private:
    AppSwitch* _switch;
};

} // namespace orbvane
