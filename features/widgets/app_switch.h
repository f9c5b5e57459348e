#pragma once

#include <QAbstractButton>

class QVariantAnimation;

namespace orbvane {

// An on/off switch: a 52 x 32 track with a thumb that slides to the
// trailing end when on.
class AppSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit AppSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {52, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void slide(bool on);

    // 0 off to 1 on, moved by the animation.
    double _position = 0;
    QVariantAnimation* _thumb;
};

} // namespace orbvane
