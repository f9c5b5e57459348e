/*
 * Keeps a list of items of which at most one is selected. setDestinations builds the items anew,
 * hands them to the subclass through placeItems and then applies the stored selection again. A
 * click only goes out as destinationSelected with the item's index, and arrow keys only move
 * focus; setSelectedIndex is what changes the selection.
 */
#include "features/widgets/navigation_view.h"

#include "features/widgets/kit_accessibility.h"

#include <QBoxLayout>
#include <QKeyEvent>

namespace orbvane {

NavigationView::NavigationView(NavigationItem::Layout itemLayout, QBoxLayout* layout, QWidget* parent)
    : QWidget(parent), _itemLayout(itemLayout), _layout(layout)
{
    KitAccessibility::install();
    setLayout(_layout);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
}

void NavigationView::setDestinations(const QList<NavigationDestination>& destinations)
{
    qDeleteAll(_items);
    _items.clear();
    for (int i = 0; i < destinations.size(); ++i) {
        auto* item = new NavigationItem(destinations[i], _itemLayout, this);
        item->setObjectName(QStringLiteral("navigationItem%1").arg(i));
        connect(item, &NavigationItem::clicked, this, [this, i] { emit destinationSelected(i); });
        _items.append(item);
    }
    placeItems(_items);
    const int selected = _selected;
    // Forgetting the index gets past the equality check in setSelectedIndex, so the new items are
    // marked. An index past the new list selects none: 4 over three destinations becomes -1.
    _selected = -1;
    setSelectedIndex(selected);
}

void NavigationView::setSelectedIndex(int index)
{
    const int clamped = index >= 0 && index < count() ? index : -1;
    if (clamped == _selected) {
        return;
    }
    _selected = clamped;
    for (int i = 0; i < count(); ++i) {
        _items[i]->setSelected(i == _selected);
    }
}

NavigationItem* NavigationView::item(int index) const
{
    return index >= 0 && index < count() ? _items[index] : nullptr;
}

void NavigationView::setItemLayout(NavigationItem::Layout itemLayout)
{
    _itemLayout = itemLayout;
    for (NavigationItem* item : _items) {
        item->setLayoutKind(itemLayout);
    }
}

bool NavigationView::moveFocus(int step)
{
    const int focused = static_cast<int>(_items.indexOf(focusWidget()));
    // With no item focused, a step forward enters at the first item and a step back at the last.
    // With three items and the last one focused, 2 + 1 = 3 is out of range and focus stays.
    const int target = focused < 0 ? (step > 0 ? 0 : count() - 1) : focused + step;
    if (target < 0 || target >= count()) {
        return false;
    }
    _items[target]->setFocus(Qt::TabFocusReason);
    return true;
}

void NavigationView::keyPressEvent(QKeyEvent* event)
{
    const bool vertical = _itemLayout != NavigationItem::Layout::Bar;
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Up:
        step = vertical ? -1 : 0;
        break;
    case Qt::Key_Down:
        step = vertical ? 1 : 0;
        break;
    case Qt::Key_Left:
        // Right to left, the first item is the rightmost, so Left moves on through the list.
        step = vertical ? 0 : (rightToLeft ? 1 : -1);
        break;
    case Qt::Key_Right:
        step = vertical ? 0 : (rightToLeft ? -1 : 1);
        break;
    default:
        break;
    }
    if (step != 0 && moveFocus(step)) {
        return;
    }
    // Keys across the axis, and steps past either end, are left to the parent widget.
    event->ignore();
}

} // namespace orbvane
