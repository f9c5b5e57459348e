/*
 * Presents a combo box to assistive technology with separate name and value, and lets it open the
 * list.
 */
#include "features/widgets/drop_down_accessible.h"

#include <QComboBox>

namespace orbvane {

DropDownAccessible::DropDownAccessible(QComboBox* dropDown) : QAccessibleWidget(dropDown, QAccessible::ComboBox) {}

QComboBox* DropDownAccessible::dropDown() const
{
    // The cast holds because the constructor accepts nothing but a QComboBox.
    return static_cast<QComboBox*>(widget());
}

QString DropDownAccessible::text(QAccessible::Text t) const
{
    switch (t) {
    case QAccessible::Name:
        // Without a label the chosen entry serves as the name, so the two are then the same.
        return dropDown()->accessibleName().isEmpty() ? dropDown()->currentText() : dropDown()->accessibleName();
    case QAccessible::Value:
        return dropDown()->currentText();
    default:
        return QAccessibleWidget::text(t);
    }
}

QStringList DropDownAccessible::actionNames() const
{
    return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
}

void DropDownAccessible::doAction(const QString& actionName)
{
    // Pressing does the same as showing the menu; other actions go to Qt's own handling.
    if (actionName == showMenuAction() || actionName == pressAction()) {
        dropDown()->showPopup();
        return;
    }
    QAccessibleWidget::doAction(actionName);
}

} // namespace orbvane
