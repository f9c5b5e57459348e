/*
 * Presents one segment of the selector to assistive technology. A segment is only a painted area,
 * not a widget, so object() is null and the option is known by its parent group and its index. It
 * is a leaf: the child functions return null, 0 or -1.
 */
#pragma once

#include <QAccessibleInterface>

namespace orbvane {

class SegmentedSelectorAccessible;

// One option of a segmented selector: a radio button under its label,
// checked while chosen; pressing it chooses it as a tap would.
class SegmentAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    SegmentAccessible(SegmentedSelectorAccessible* parent, int index);

    void* interface_cast(QAccessible::InterfaceType type) override;
    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::RadioButton; }
    QAccessible::State state() const override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Not owned. The group deletes its options in its own destructor, so it must stay valid while
    // they exist.
    SegmentedSelectorAccessible* _parent;
    // Zero-based, and equal to the option's slot in the group's list, because the group creates
    // its options in index order.
    int _index;
};

} // namespace orbvane
