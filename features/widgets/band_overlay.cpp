/*
 * Paints the stored band over the list, with setBand asking for a repaint only when the rectangle
 * differs.
 */
#include "features/widgets/band_overlay.h"

#include "theme/theme_scope.h"

#include <QPainter>

namespace orbvane {
namespace {

constexpr int kBandAlpha = 46; // 18 % of 255

} // namespace

BandOverlay::BandOverlay(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void BandOverlay::setBand(const std::optional<QRect>& band)
{
    if (band == _band)
        return;
    _band = band;
    update();
}

void BandOverlay::paintEvent(QPaintEvent*)
{
    if (!_band)
        return;
    const QColor primary = ThemeScope::of(this).colors().primary;
    QColor fill = primary;
    fill.setAlpha(kBandAlpha);
    QPainter painter(this);
    // Only the corner needs mapping; the size is kept.
    const QRect local(mapFromGlobal(_band->topLeft()), _band->size());
    painter.fillRect(local, fill);
    painter.setPen(QPen(primary, 1));
    // A 1 px outline covers one pixel more than its rectangle: a 10 px band needs 9.
    painter.drawRect(local.adjusted(0, 0, -1, -1));
}

} // namespace orbvane
