#pragma once

#include <QAccessibleWidget>

class QComboBox;

namespace orbvane {

// A drop-down as a combo box named by its label (its accessible name) with
// the chosen entry as its value. Qt's own interface names it by its value
// on Linux, so a reader hears "JPG" and not what is being chosen.
class DropDownAccessible : public QAccessibleWidget {
public:
    explicit DropDownAccessible(QComboBox* dropDown);

    QString text(QAccessible::Text t) const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

private:
    QComboBox* dropDown() const;
};

} // namespace orbvane
