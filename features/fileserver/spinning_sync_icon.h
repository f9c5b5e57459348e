#pragma once

#include <QWidget>

class QVariantAnimation;

namespace orbvane {

// The sync icon in the primary colour, turning counter-clockwise once every
// 900 ms while it is on screen (its owner shows it only while a sync
// runs). Hidden, it does not turn: an endless animation would wake the
// window thread some 60 times a second for nothing.
class SpinningSyncIcon : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTurnMs = 900;

    explicit SpinningSyncIcon(int size, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {_size, _size}; }
    // The turn now, from 1 down to 0.
    double turn() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateAnimation();

    int _size;
    QVariantAnimation* _animation;
};

} // namespace orbvane
