/*
 * Paints the camera area from three stored values: the last frame, the placeholder and the badge
 * text. The setters only store and request a repaint; paintEvent() layers scrim, then frame or
 * placeholder, then the badge, so the later ones stay visible on top.
 */
#include "features/capture/camera_preview.h"

#include "theme/app_theme.h"
#include "theme/color_scheme.h"
#include "theme/theme_scope.h"

#include <QPainter>
#include <QPainterPath>

namespace orbvane {
namespace {

// Text and marks over the camera's picture stay light whatever the theme:
// the picture under them is dark or mixed in both.
const QColor kOverPicture(255, 255, 255, 235);
constexpr int kBadgeTop = 16;
constexpr int kBadgePadding = 10;
constexpr int kDot = 10;

} // namespace

CameraPreview::CameraPreview(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void CameraPreview::showFrame(const QImage& frame)
{
    _frame = frame;
    update();
}

void CameraPreview::setBadge(const QString& elapsed)
{
    _badge = elapsed;
    update();
}

void CameraPreview::setPlaceholder(const QString& text)
{
    _placeholder = text;
    setAccessibleDescription(text);
    update();
}

void CameraPreview::paintEvent(QPaintEvent* /*event*/)
{
    const AppTheme& theme = ThemeScope::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), theme.colors().scrim);
    if (!_frame.isNull()) {
        // Scales until both sides cover the widget, then centres the surplus outside it. A
        // 1920x1080 frame in a 400x400 area becomes 711x400, losing about 155 pixels on each side.
        const QSize scaled = _frame.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        QRect target(QPoint(0, 0), scaled);
        target.moveCenter(rect().center());
        painter.drawImage(target, _frame);
    } else if (!_placeholder.isEmpty()) {
        painter.setPen(kOverPicture);
        painter.setFont(theme.font(TextRole::BodyLarge));
        painter.drawText(rect().adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap, _placeholder);
    }
    if (_badge.isEmpty())
        return;
    const QFont font = theme.font(TextRole::LabelLarge);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const int height = metrics.height() + kBadgePadding;
    // Three paddings: before the dot, between dot and text, and after the text. A text 40 wide
    // gives 10 + 30 + 40 = 80.
    const int width = kDot + kBadgePadding * 3 + metrics.horizontalAdvance(_badge);
    const QRect badge((this->width() - width) / 2, kBadgeTop, width, height);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(theme.colors().scrim, 0.55));
    painter.drawRoundedRect(badge, height / 2.0, height / 2.0);
    painter.setBrush(theme.colors().error);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int dotX = rtl ? badge.right() - kBadgePadding - kDot : badge.left() + kBadgePadding;
    painter.drawEllipse(QRect(dotX, badge.center().y() - kDot / 2, kDot, kDot));
    painter.setPen(kOverPicture);
    // The side with the dot gives up two paddings and the dot, 30 in all, the other side one
    // padding of 10. This leaves exactly the measured text width, mirrored for right-to-left
    // layouts together with dotX.
    const QRect text = rtl ? badge.adjusted(kBadgePadding, 0, -(kBadgePadding * 2 + kDot), 0)
                           : badge.adjusted(kBadgePadding * 2 + kDot, 0, -kBadgePadding, 0);
    painter.drawText(text, Qt::AlignCenter, _badge);
}

} // namespace orbvane
