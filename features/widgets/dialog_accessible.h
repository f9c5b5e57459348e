#pragma once

#include <QAccessibleWidget>

namespace orbvane {

// A modal overlay or a dialog card as a dialog, named by its accessible
// name or else by the title of the dialog card it holds.
class DialogAccessible : public QAccessibleWidget {
public:
    explicit DialogAccessible(QWidget* dialog);

    QString text(QAccessible::Text t) const override;
};

} // namespace orbvane
