#pragma once

#include "features/widgets/navigation_destination.h"
#include "features/widgets/navigation_item.h"

#include <QList>
#include <QWidget>

class QBoxLayout;

namespace orbvane {

// What the bottom bar and the navigation rail share: a list of
// destinations, one of them selected. A tap only reports the destination;
// the selection follows what the owner sets (the shell derives it from the
// location), so a tap that leads nowhere leaves it where it was.
class NavigationView : public QWidget {
    Q_OBJECT
public:
    void setDestinations(const QList<NavigationDestination>& destinations);
    int count() const { return static_cast<int>(_items.size()); }
    // -1 selects none.
    void setSelectedIndex(int index);
    int selectedIndex() const { return _selected; }
    NavigationItem* item(int index) const;

signals:
    void destinationSelected(int index);

protected:
    NavigationView(NavigationItem::Layout itemLayout, QBoxLayout* layout, QWidget* parent);
    void setItemLayout(NavigationItem::Layout itemLayout);
    void keyPressEvent(QKeyEvent* event) override;
    // Moves focus `step` items on from the focused one; false at either end.
    bool moveFocus(int step);
    virtual void placeItems(const QList<NavigationItem*>& items) = 0;
    QBoxLayout* boxLayout() const { return _layout; }

private:
    NavigationItem::Layout _itemLayout;
    QBoxLayout* _layout;
    QList<NavigationItem*> _items;
    int _selected = -1;
};

} // namespace orbvane
