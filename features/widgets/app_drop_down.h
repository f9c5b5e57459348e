#pragma once

#include <QComboBox>

namespace orbvane {

// A choice from a list, drawn as an outlined field with the chosen entry
// and an arrow; the list opens under it. Items and the current index are
// QComboBox's.
class AppDropDown : public QComboBox {
    Q_OBJECT
public:
    explicit AppDropDown(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace orbvane
