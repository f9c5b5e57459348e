#pragma once

#include <QAccessibleWidget>

namespace orbvane {

class NavigationItem;

// A destination of the bottom bar or the rail as a page tab; the selected
// one is checked and selected.
class NavigationItemAccessible : public QAccessibleWidget {
public:
    explicit NavigationItemAccessible(NavigationItem* item);

    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

private:
    NavigationItem* item() const;
};

} // namespace orbvane
