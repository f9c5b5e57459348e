/*
 * Presents one segment of a selector to assistive tools as an item of its own. It keeps the parent
 * and an index and reads label, position and state from the selector at each call, so no copy has
 * to follow the selector's changes. The parent must be set and must outlive this object.
 */
#include "features/widgets/segment_accessible.h"

#include "features/widgets/segmented_selector.h"
#include "features/widgets/segmented_selector_accessible.h"

#include <QWidget>

namespace orbvane {

SegmentAccessible::SegmentAccessible(SegmentedSelectorAccessible* parent, int index) : _parent(parent), _index(index) {}

void* SegmentAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The cast moves the pointer to the action base, which the plain void* result could not do
    // later.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
}

bool SegmentAccessible::isValid() const
{
    // The parent is checked before its selector is used. An index past the end, as after the count
    // shrinks, is invalid.
    return _parent->isValid() && _index < _parent->selector()->count();
}

QWindow* SegmentAccessible::window() const
{
    return _parent->window();
}

QAccessibleInterface* SegmentAccessible::parent() const
{
    return _parent;
}

QString SegmentAccessible::text(QAccessible::Text t) const
{
    return t == QAccessible::Name ? _parent->selector()->label(_index) : QString();
}

QRect SegmentAccessible::rect() const
{
    const SegmentedSelector* selector = _parent->selector();
    const QRect local = selector->segmentRect(_index);
    return QRect(selector->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::State SegmentAccessible::state() const
{
    const SegmentedSelector* selector = _parent->selector();
    QAccessible::State state;
    const bool chosen = selector->selectedIndex() == _index;
    state.checkable = true;
    state.checked = chosen;
    state.selectable = true;
    state.selected = chosen;
    state.focusable = true;
    // Keyboard focus belongs to the selector widget, so the chosen segment reports it.
    state.focused = chosen && selector->hasFocus();
    state.disabled = !selector->isEnabled();
    state.invisible = !selector->isVisible();
    return state;
}

QStringList SegmentAccessible::actionNames() const
{
    return {pressAction()};
}

void SegmentAccessible::doAction(const QString& actionName)
{
    if (actionName == pressAction()) {
        _parent->selector()->choose(_index);
    }
}

} // namespace orbvane
