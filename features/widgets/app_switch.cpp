/*
 * Paints a two-state switch and animates its thumb. A change of the checked state runs slide,
 * which moves _position to 0 or 1, at once or through the animation, and requests repaints.
 * paintEvent takes colours from the checked state, so they flip immediately, while the thumb's
 * place follows _position.
 */
#include "features/widgets/app_switch.h"

#include "features/widgets/focus_ring.h"
#include "theme/motion.h"
#include "theme/theme_scope.h"

#include <QKeyEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace orbvane {

AppSwitch::AppSwitch(QWidget* parent) : QAbstractButton(parent), _thumb(new QVariantAnimation(this))
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    // Gives a repaint on enter and leave, which the underMouse test in paintEvent needs.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    connect(_thumb, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _position = value.toDouble();
        update();
    });
    connect(this, &AppSwitch::toggled, this, &AppSwitch::slide);
}

void AppSwitch::slide(bool on)
{
    const double target = on ? 1.0 : 0.0;
    const int duration = Motion::duration(Motion::shortMs);
    _thumb->stop();
    if (duration == 0 || !isVisible()) {
        _position = target;
        update();
        return;
    }
    _thumb->setDuration(duration);
    // Starting from the current position avoids a jump when a toggle comes mid-slide: switched off
    // at 0.6, the thumb runs from 0.6 to 0.
    _thumb->setStartValue(_position);
    _thumb->setEndValue(target);
    _thumb->start();
}

void AppSwitch::paintEvent(QPaintEvent*)
{
    const AppTheme& theme = ThemeScope::of(this);
    const ColorScheme& colors = theme.colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    QColor track = on ? colors.primary : colors.surfaceContainerHighest;
    QColor border = on ? colors.primary : colors.outline;
    QColor thumb = on ? colors.onPrimary : colors.outline;
    if (!isEnabled()) {
        for (QColor* c : {&track, &border, &thumb}) {
            c->setAlphaF(0.38F);
        }
    }
    // The 2-wide pen straddles its path, so the inset of 1 keeps the border inside the widget: 52
    // x 32 gives a 50 x 30 body.
    const QRectF body = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(QPen(border, 2));
    painter.setBrush(track);
    painter.drawRoundedRect(body, body.height() / 2, body.height() / 2);

    // The thumb grows from 16 (off) to 24 (on) and presses to 28.
    const double diameter = isDown() ? 28 : 16 + 8 * _position;
    // The centre stays 16 from either end: at width 52, x runs from 16 to 36, and from 36 to 16
    // when mirrored.
    const double travel = width() - 32;
    double x = 16 + travel * _position;
    if (layoutDirection() == Qt::RightToLeft) {
        x = width() - x;
    }
    const QPointF centre(x, height() / 2.0);
    if (hasFocus() || underMouse()) {
        QColor halo = on ? colors.primary : colors.onSurface;
        halo.setAlphaF(hasFocus() ? 0.12F : 0.08F);
        painter.setPen(Qt::NoPen);
        painter.setBrush(halo);
        painter.drawEllipse(centre, 15, 15);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(thumb);
    painter.drawEllipse(centre, diameter / 2, diameter / 2);
    if (hasFocus()) {
        FocusRing::paint(painter, rect(), height() / 2.0, theme);
    }
}

void AppSwitch::keyPressEvent(QKeyEvent* event)
{
    // The early return keeps the base class from acting on the same press again.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

bool AppSwitch::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

} // namespace orbvane
