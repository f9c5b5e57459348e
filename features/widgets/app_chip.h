#pragma once

#include <QAbstractButton>

namespace orbvane {

// A chip, 32 high with corners of radius 8. A filter chip is a check box:
// a tap, Space or Return turns it on and off, and on it is filled and
// marked with a check. An input chip stands for an entry the user made (a
// chosen app, an address): it carries a remove cross at its trailing end
// that sends removeRequested(), as Delete and Backspace do.
class AppChip : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { Filter, Input };

    AppChip(Kind kind, const QString& text, QWidget* parent = nullptr);

    Kind kind() const { return _kind; }
    // Names the remove cross of an input chip for screen readers (read as
    // the chip's description) and as the cross's tooltip.
    void setRemoveLabel(const QString& label);
    // Where the remove cross is (mirrored right to left); empty for a
    // filter chip.
    QRect removeRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void removeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    QFont labelFont() const;
    bool showsCheck() const { return _kind == Kind::Filter && isChecked(); }

    Kind _kind;
    QString _removeLabel;
    bool _pressingRemove = false;
};

} // namespace orbvane
