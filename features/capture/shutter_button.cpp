/*
 * Draws the round shutter and shows what the camera is doing through its fill, its icon and a
 * progress child. setLook() stores the state and asks for a repaint, and paintEvent() derives the
 * colours from that state and the current theme. The widget has a fixed size, and the offsets are
 * computed from it.
 */
#include "features/capture/shutter_button.h"

#include "features/widgets/circular_progress.h"
#include "theme/app_theme.h"
#include "theme/color_scheme.h"
#include "theme/theme_scope.h"

#include <QPainter>

namespace orbvane {
namespace {

// The shutter sits on the camera's dark page in both themes.
const QColor kShutterLight(255, 255, 255);
// The fourth value is alpha: 222 of 255 makes the black about 87% opaque.
const QColor kShutterMark(0, 0, 0, 222);
constexpr int kRing = 3;
constexpr int kIcon = 30;

} // namespace

ShutterButton::ShutterButton(QWidget* parent)
    : QAbstractButton(parent), _progress(new CircularProgress(kSize / 2, 3, this))
{
    setFixedSize(kSize, kSize);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    _progress->hide();
    const int side = kSize / 2;
    // Centres the indicator: side is 34, so it starts at (68 - 34) / 2 = 17 on both axes.
    _progress->setGeometry((kSize - side) / 2, (kSize - side) / 2, side, side);
}

void ShutterButton::setLook(AppIcons::Name icon, bool recording, bool busy)
{
    _icon = icon;
    _recording = recording;
    _progress->setVisible(busy);
    setAccessibleDescription(AppIcons::description(icon));
    update();
}

void ShutterButton::paintEvent(QPaintEvent* /*event*/)
{
    const AppTheme& theme = ThemeScope::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its outline, so the inset keeps the ring inside the widget: the edge
    // lies at 3 and the stroke runs from 1.5 to 4.5.
    const QRectF circle = QRectF(rect()).adjusted(kRing, kRing, -kRing, -kRing);
    painter.setPen(QPen(kShutterLight, kRing));
    painter.setBrush(_recording ? theme.colors().error : kShutterLight);
    painter.drawEllipse(circle);
    if (hasFocus()) {
        painter.setPen(QPen(theme.colors().primary, 2));
        painter.setBrush(Qt::NoBrush);
        // This 2-wide stroke ends at 1.5 from the border, just where the light ring begins, so
        // focus does not cover the ring.
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    // The progress child takes the icon's place in the middle, so the icon is left out while it
    // shows.
    if (_progress->isVisible())
        return;
    const QColor mark = _recording ? kShutterLight : kShutterMark;
    const QPixmap icon = AppIcons::pixmap(_icon, kIcon, mark, devicePixelRatioF());
    painter.drawPixmap(QRect((kSize - kIcon) / 2, (kSize - kIcon) / 2, kIcon, kIcon), icon);
}

} // namespace orbvane
