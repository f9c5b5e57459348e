#pragma once

#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace orbvane {

// A bar progress indicator, 4 high: filled to a known fraction, or a
// sliding segment while the amount is unknown. It slides only while shown
// and stands still with animations off.
class LinearProgress : public QWidget {
    Q_OBJECT
public:
    explicit LinearProgress(QWidget* parent = nullptr);

    // A fraction from 0 to 1, or none for "unknown".
    void setValue(std::optional<double> value);
    std::optional<double> value() const { return _value; }

    QSize sizeHint() const override { return {120, 4}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateAnimation();

    std::optional<double> _value;
    QVariantAnimation* _slide;
};

} // namespace orbvane
