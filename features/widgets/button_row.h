#pragma once

#include <QWidget>

class QBoxLayout;

namespace orbvane {

// Buttons side by side, sharing the width equally, while each keeps its
// whole label; one under the other, full width, when the row is too narrow
// for that (a narrow window, a long translation, larger type).
class ButtonRow : public QWidget {
    Q_OBJECT
public:
    explicit ButtonRow(QWidget* parent = nullptr);

    void addButton(QWidget* button);
    bool isStacked() const;

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int sideBySideWidth() const;
    void arrange(int width);

    QBoxLayout* _layout;
    QList<QWidget*> _buttons;
};

} // namespace orbvane
