#pragma once

#include <QWidget>

class QVariantAnimation;

namespace orbvane {

// The sync icon in the primary colour, turning counter-clockwise once every
// 900 ms for as long as it exists.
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

private:
    int _size;
    QVariantAnimation* _animation;
};

} // namespace orbvane
