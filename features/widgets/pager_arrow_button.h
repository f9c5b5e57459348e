#pragma once

#include <QAbstractButton>

namespace orbvane {

// The side arrow laid over a picture in the viewers: a round button of a
// translucent scrim with a white chevron of 34 px. It points the way it
// moves: `previous` toward the start of the reading direction (left, or
// right in a right-to-left layout), `next` the other way. Its tooltip and
// accessible name carry the text.
class PagerArrowButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Side { previous, next };

    static constexpr int kIconSize = 34;
    static constexpr int kPadding = 8;
    static constexpr int kDiameter = kIconSize + 2 * kPadding;

    PagerArrowButton(Side side, const QString& tooltip, QWidget* parent = nullptr);

    Side side() const { return _side; }
    QSize sizeHint() const override { return {kDiameter, kDiameter}; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Side _side;
};

} // namespace orbvane
