/*
 * Keeps the latest frame and paints it centred over the whole widget, then draws the rounded
 * aiming frame on top.
 */
#include "features/servers/qr_preview.h"

#include <QPainter>
#include <QPainterPath>

namespace orbvane {
namespace {

// The aiming frame is drawn over the camera's picture, not over the
// theme's surfaces: white at 70 % reads on any picture.
const QColor kAimFrameColor(255, 255, 255, 178);
constexpr int kAimFrameWidth = 2;

} // namespace

QrPreview::QrPreview(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void QrPreview::showFrame(const QImage& frame)
{
    _frame = frame;
    update();
}

QRect QrPreview::aimRect() const
{
    return {(width() - kFrameSize) / 2, (height() - kFrameSize) / 2, kFrameSize, kFrameSize};
}

void QrPreview::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!_frame.isNull()) {
        // A 640 x 480 frame in a 400 x 600 widget is scaled to 800 x 600; the target then starts
        // at x = -200 and the overhang is clipped.
        const QSize covered = _frame.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRect target((width() - covered.width()) / 2, (height() - covered.height()) / 2, covered.width(),
                           covered.height());
        painter.drawImage(target, _frame);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kAimFrameColor, kAimFrameWidth));
    painter.setBrush(Qt::NoBrush);
    // The 2 wide pen is centred on its path, so pulling the path in by 1 keeps the stroke inside
    // aimRect().
    painter.drawRoundedRect(QRectF(aimRect()).adjusted(1, 1, -1, -1), kFrameRadius, kFrameRadius);
}

} // namespace orbvane
