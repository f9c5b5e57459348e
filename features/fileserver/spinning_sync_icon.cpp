/*
 * Paints the sync icon rotated by the current value of an endless animation. Show and hide events
 * start and stop that animation, its value changes request repaints, and paintEvent reads the
 * angle through turn().
 */
#include "features/fileserver/spinning_sync_icon.h"

#include "features/widgets/app_icons.h"
#include "theme/motion.h"
#include "theme/theme_scope.h"

#include <QPainter>
#include <QVariantAnimation>

namespace orbvane {

SpinningSyncIcon::SpinningSyncIcon(int size, QWidget* parent)
    : QWidget(parent), _size(size), _animation(new QVariantAnimation(this))
{
    setFixedSize(size, size);
    setAccessibleName(AppIcons::description(AppIcons::Name::Sync));
    // Positive angles turn clockwise in QPainter, so the value falls: 0.25 means 90 degrees, and
    // later values less. 1 and 0 give the same picture, so the loop has no visible jump.
    _animation->setStartValue(1.0);
    _animation->setEndValue(0.0);
    _animation->setDuration(kTurnMs);
    _animation->setLoopCount(-1);
    connect(_animation, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void SpinningSyncIcon::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateAnimation();
}

void SpinningSyncIcon::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateAnimation();
}

void SpinningSyncIcon::updateAnimation()
{
    // The animation setting is read on show and hide; with it off, the icon is shown standing
    // still.
    const bool run = isVisible() && Motion::animationsEnabled();
    if (run && _animation->state() != QAbstractAnimation::Running)
        _animation->start();
    else if (!run)
        _animation->stop();
}

double SpinningSyncIcon::turn() const
{
    return _animation->currentValue().toDouble();
}

void SpinningSyncIcon::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The origin moves to the centre first, as rotate turns around the origin.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(turn() * 360.0);
    const QPixmap icon =
        AppIcons::pixmap(AppIcons::Name::Sync, _size, ThemeScope::of(this).colors().primary, devicePixelRatioF());
    painter.drawPixmap(QRectF(-_size / 2.0, -_size / 2.0, _size, _size), icon, QRectF(icon.rect()));
}

} // namespace orbvane
