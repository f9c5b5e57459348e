#pragma once

#include <QAbstractButton>

namespace orbvane {

// One key of the on-screen keyboard: 48 x 46 (96 wide for the wide keys)
// with an 18-point label, reached with the arrow keys and pressed with
// Return, Space or a click.
class TvKey : public QAbstractButton {
    Q_OBJECT
public:
    TvKey(const QString& label, bool wide, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool _wide;
};

} // namespace orbvane
