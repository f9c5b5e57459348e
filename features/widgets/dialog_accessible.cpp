/*
 * Reports a widget to assistive technology as a dialog and finds a name for it when none was set.
 */
#include "features/widgets/dialog_accessible.h"

#include "features/widgets/dialog_card.h"

namespace orbvane {

DialogAccessible::DialogAccessible(QWidget* dialog) : QAccessibleWidget(dialog, QAccessible::Dialog) {}

QString DialogAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
        // The widget may be the card itself; otherwise the card is looked for among its
        // descendants. Without one, Qt's own answer is used.
        const auto* card = qobject_cast<const DialogCard*>(widget());
        if (card == nullptr) {
            card = widget()->findChild<DialogCard*>();
        }
        if (card != nullptr) {
            return card->title();
        }
    }
    return QAccessibleWidget::text(t);
}

} // namespace orbvane
