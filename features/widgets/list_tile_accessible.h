#pragma once

#include <QAccessibleWidget>

namespace orbvane {

class ListTile;

// A list tile as a list item that can be pressed; a switch tile as a check
// box whose state is its switch's; a picker's choice as a radio button,
// checked while selected.
class ListTileAccessible : public QAccessibleWidget {
public:
    explicit ListTileAccessible(ListTile* tile);

    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

private:
    ListTile* tile() const;
    bool isSwitch() const;
};

} // namespace orbvane
