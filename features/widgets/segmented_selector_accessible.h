#pragma once

#include <QAccessibleWidget>
#include <QList>

namespace orbvane {

class SegmentedSelector;

// The segmented selector as a group named by its accessible name (by its
// options, "Manual / Import", when it has none), with one radio button per
// option.
class SegmentedSelectorAccessible : public QAccessibleWidget {
public:
    explicit SegmentedSelectorAccessible(SegmentedSelector* selector);
    ~SegmentedSelectorAccessible() override;

    QString text(QAccessible::Text t) const override;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* focusChild() const override;
    QAccessibleInterface* childAt(int x, int y) const override;

    SegmentedSelector* selector() const;

private:
    // Made as they are first asked for; registered with QAccessible, which
    // hands them ids, and removed with this interface.
    mutable QList<QAccessible::Id> _options;
};

} // namespace orbvane
