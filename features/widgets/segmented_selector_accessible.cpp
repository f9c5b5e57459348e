/*
 * Exposes the selector as a group whose children are made on demand. child() creates the options,
 * registers them with QAccessible and keeps only their ids; the other lookups turn ids back into
 * interfaces. Count, labels, focus and choice are read from the widget at each call, so no copy
 * can go stale.
 */
#include "features/widgets/segmented_selector_accessible.h"

#include "features/widgets/segment_accessible.h"
#include "features/widgets/segmented_selector.h"

namespace orbvane {

SegmentedSelectorAccessible::SegmentedSelectorAccessible(SegmentedSelector* selector)
    : QAccessibleWidget(selector, QAccessible::Grouping)
{
}

// Registered interfaces belong to QAccessible's cache and would otherwise stay there, pointing at
// a deleted parent.
SegmentedSelectorAccessible::~SegmentedSelectorAccessible()
{
    for (const QAccessible::Id id : std::as_const(_options)) {
        QAccessible::deleteAccessibleInterface(id);
    }
}

QString SegmentedSelectorAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
        QStringList labels;
        for (int i = 0; i < selector()->count(); ++i)
            labels.append(selector()->label(i));
        return labels.join(QStringLiteral(" / "));
    }
    return QAccessibleWidget::text(t);
}

SegmentedSelector* SegmentedSelectorAccessible::selector() const
{
    return static_cast<SegmentedSelector*>(widget());
}

int SegmentedSelectorAccessible::childCount() const
{
    return selector()->count();
}

QAccessibleInterface* SegmentedSelectorAccessible::child(int index) const
{
    if (index < 0 || index >= childCount()) {
        return nullptr;
    }
    // Fills the list up to the index asked for, so a slot always matches its option: asking an
    // empty list for 2 makes 0, 1 and 2.
    while (_options.size() <= index) {
        auto* option =
            new SegmentAccessible(const_cast<SegmentedSelectorAccessible*>(this), static_cast<int>(_options.size()));
        _options.append(QAccessible::registerAccessibleInterface(option));
    }
    return QAccessible::accessibleInterface(_options[index]);
}

// Searches only the options made so far and creates none; an unknown interface gives -1.
int SegmentedSelectorAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    for (int i = 0; i < _options.size(); ++i) {
        if (QAccessible::accessibleInterface(_options[i]) == child) {
            return i;
        }
    }
    return -1;
}

QAccessibleInterface* SegmentedSelectorAccessible::focusChild() const
{
    // Keyboard focus belongs to the whole widget, so the chosen option stands in for it.
    return selector()->hasFocus() ? child(selector()->selectedIndex()) : nullptr;
}

QAccessibleInterface* SegmentedSelectorAccessible::childAt(int x, int y) const
{
    for (int i = 0; i < childCount(); ++i) {
        QAccessibleInterface* option = child(i);
        if (option->rect().contains(x, y)) {
            return option;
        }
    }
    return nullptr;
}

} // namespace orbvane
