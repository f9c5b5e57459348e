/*
 * Paints a ring for a known fraction, or a moving arc driven by a looping animation when there is
 * no value. Setting the value, showing and hiding all go through updateAnimation(), which alone
 * starts and stops the loop. The animation holds only a phase from 0 to 1; each change asks for a
 * repaint, and paintEvent() turns the phase into angles.
 */
#include "features/widgets/circular_progress.h"

#include "features/widgets/kit_accessibility.h"
#include "theme/motion.h"
#include "theme/theme_scope.h"

#include <QAccessible>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace orbvane {
namespace {

// One turn of the unknown-amount arc.
constexpr int spinMs = 1400;

} // namespace

CircularProgress::CircularProgress(int diameter, double strokeWidth, QWidget* parent)
    : QWidget(parent), _diameter(diameter), _strokeWidth(strokeWidth), _spin(new QVariantAnimation(this))
{
    KitAccessibility::install();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(diameter, diameter);
    _spin->setStartValue(0.0);
    _spin->setEndValue(1.0);
    _spin->setDuration(spinMs);
    // A loop count of -1 repeats until stop() is called, so updateAnimation() has to end it.
    _spin->setLoopCount(-1);
    connect(_spin, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void CircularProgress::setValue(std::optional<double> value)
{
    // Values out of range are pulled to the nearest end: 1.2 becomes 1.0. None stays none and
    // selects the moving arc.
    _value = value ? std::optional(std::clamp(*value, 0.0, 1.0)) : std::nullopt;
    updateAnimation();
    // Assistive technology gets whole percent, 0.256 as 26; an unknown amount is reported as 0.
    QAccessibleValueChangeEvent event(this, _value ? qRound(*_value * 100) : 0);
    QAccessible::updateAccessibility(&event);
    update();
}

void CircularProgress::setColorOverride(std::optional<QColor> color)
{
    _color = std::move(color);
    update();
}

void CircularProgress::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateAnimation();
}

void CircularProgress::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateAnimation();
}

void CircularProgress::updateAnimation()
{
    const bool run = isVisible() && !_value && Motion::animationsEnabled();
    // The state is checked first because a repeated call, such as setting none twice, should leave
    // the running loop alone.
    if (run && _spin->state() != QAbstractAnimation::Running) {
        _spin->start();
    } else if (!run) {
        _spin->stop();
    }
}

void CircularProgress::paintEvent(QPaintEvent*)
{
    const ColorScheme& colors = ThemeScope::of(this).colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen paints half its width on either side of the line, so the circle moves in by that half
    // to keep the stroke inside the widget.
    const double inset = _strokeWidth / 2;
    const QRectF circle = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const QColor color = _color.value_or(colors.primary);
    // Qt counts angles in 1/16 degree, anticlockwise from three o'clock.
    constexpr int top = 90 * 16;
    if (_value) {
        QColor track = color;
        track.setAlphaF(0.24F);
        painter.setPen(QPen(track, _strokeWidth, Qt::SolidLine, Qt::RoundCap));
        painter.drawEllipse(circle);
        painter.setPen(QPen(color, _strokeWidth, Qt::SolidLine, Qt::RoundCap));
        // A negative span runs clockwise: 0.25 gives -1440, a quarter turn from the top.
        painter.drawArc(circle, top, -qRound(*_value * 360 * 16));
        return;
    }
    // The arc grows and shrinks between 30 and 270 degrees while it turns.
    const double t = _spin->currentValue().toDouble();
    // The cosine makes the span 30 at t = 0, 270 at t = 0.5 and 30 again at t = 1, so the length
    // does not jump when the loop restarts.
    const double span = 30 + 240 * (0.5 - 0.5 * std::cos(t * 2 * M_PI));
    // The start goes through 720 degrees per loop, whole turns, so it too ends where it began.
    const double start = -t * 360 * 2;
    painter.setPen(QPen(color, _strokeWidth, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(circle, top + qRound(start * 16), -qRound(span * 16));
}

} // namespace orbvane
