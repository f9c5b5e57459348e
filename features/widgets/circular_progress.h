#pragma once

#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace orbvane {

// A round progress indicator: a growing arc for a known fraction, a
// turning arc while the amount is unknown. It turns only while shown and
// stands still with animations off.
class CircularProgress : public QWidget {
    Q_OBJECT
public:
    explicit CircularProgress(int diameter = 40, double strokeWidth = 4, QWidget* parent = nullptr);

    // A fraction from 0 to 1, or none for "unknown".
    void setValue(std::optional<double> value);
    std::optional<double> value() const { return _value; }
    // The arc's colour where it does not take the primary colour (on a
    // filled button it takes the button's text colour).
    void setColorOverride(std::optional<QColor> color);

    QSize sizeHint() const override { return {_diameter, _diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateAnimation();

    int _diameter;
    double _strokeWidth;
    std::optional<double> _value;
    std::optional<QColor> _color;
    QVariantAnimation* _spin;
};

} // namespace orbvane
