/*
 * Paints a filled circle with a faded icon centred on it, reading the theme's colours at each
 * paint so that a repaint after a theme change uses the new ones.
 */
#include "features/routing/icon_disc.h"

#include "theme/theme_scope.h"

#include <QPainter>

namespace orbvane {
namespace {

// The icon colour at alpha 140 of 255.
constexpr double kDiscIconAlpha = 140.0 / 255.0;

} // namespace

IconDisc::IconDisc(AppIcons::Name icon, int diameter, QWidget* parent)
    : QWidget(parent), _icon(icon), _diameter(diameter)
{
    // The size is fixed and square, so the ellipse drawn into rect() is a circle.
    setFixedSize(diameter, diameter);
}

void IconDisc::paintEvent(QPaintEvent*)
{
    const ColorScheme& colors = ThemeScope::of(this).colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.surfaceContainerHigh);
    painter.drawEllipse(rect());
    QColor iconColor = colors.onSurfaceVariant;
    iconColor.setAlphaF(kDiscIconAlpha);
    // Whole-pixel division: a diameter of 96 gives a 48-pixel icon at offset 24, and 45 gives a
    // 22-pixel icon at offset 11.
    const int side = _diameter / 2;
    painter.drawPixmap((width() - side) / 2, (height() - side) / 2,
                       AppIcons::pixmap(_icon, side, iconColor, devicePixelRatioF()));
}

} // namespace orbvane
