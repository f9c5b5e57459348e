#pragma once

#include <QRect>
#include <QWidget>

#include <optional>

namespace orbvane {

// A selection band over a list: the band given in global coordinates,
// drawn in the theme's primary colour at 18 % with a 1 px border in the
// primary colour; it never takes the pointer.
class BandOverlay : public QWidget {
    Q_OBJECT
public:
    explicit BandOverlay(QWidget* parent);

    void setBand(const std::optional<QRect>& band);
    std::optional<QRect> band() const { return _band; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QRect> _band;
};

} // namespace orbvane
