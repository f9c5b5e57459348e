/*
 * Paints a rounded track with either a filled part or a moving segment on it. An endless animation
 * supplies the segment's position; each tick only asks for a repaint, and painting reads the
 * current value. Setting a value, showing and hiding all pass through one function that starts or
 * stops the animation.
 */
#include "features/widgets/linear_progress.h"

#include "features/widgets/kit_accessibility.h"
#include "theme/motion.h"
#include "theme/theme_scope.h"

#include <QAccessible>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QVariantAnimation>

#include <algorithm>

namespace orbvane {
namespace {

constexpr int slideMs = 1800;
constexpr int barHeight = 4;
// The unknown-amount segment covers this fraction of the track.
constexpr double segment = 0.35;

} // namespace

LinearProgress::LinearProgress(QWidget* parent) : QWidget(parent), _slide(new QVariantAnimation(this))
{
    KitAccessibility::install();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(barHeight);
    _slide->setStartValue(0.0);
    _slide->setEndValue(1.0);
    _slide->setDuration(slideMs);
    _slide->setLoopCount(-1);
    _slide->setEasingCurve(QEasingCurve::InOutQuad);
    connect(_slide, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void LinearProgress::setValue(std::optional<double> value)
{
    // Values out of range are clamped, so 1.3 is kept as 1.0; an empty value stays empty.
    _value = value ? std::optional(std::clamp(*value, 0.0, 1.0)) : std::nullopt;
    updateAnimation();
    // Announced in whole percent, 0.456 as 46, with 0 standing for unknown.
    QAccessibleValueChangeEvent event(this, _value ? qRound(*_value * 100) : 0);
    QAccessible::updateAccessibility(&event);
    update();
}

void LinearProgress::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateAnimation();
}

void LinearProgress::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateAnimation();
}

void LinearProgress::updateAnimation()
{
    // Stopping when hidden or given a value avoids repaints that would show nothing new.
    const bool run = isVisible() && !_value && Motion::animationsEnabled();
    if (run && _slide->state() != QAbstractAnimation::Running) {
        _slide->start();
    } else if (!run) {
        _slide->stop();
    }
}

void LinearProgress::paintEvent(QPaintEvent*)
{
    const ColorScheme& colors = ThemeScope::of(this).colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = height() / 2.0;
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(track, colors.secondaryContainer);

    double from = 0;
    double to = _value.value_or(0);
    if (!_value) {
        // The segment enters at the start and leaves past the end.
        const double t = _slide->currentValue().toDouble();
        // At t = 0.5 the segment runs from 0.325 to 0.675, which is 70 pixels from x = 65 on a 200
        // wide bar.
        from = std::clamp(t * (1 + segment) - segment, 0.0, 1.0);
        to = std::clamp(t * (1 + segment), 0.0, 1.0);
    }
    const QRect logical(qRound(from * width()), 0, qRound((to - from) * width()), height());
    if (logical.width() <= 0) {
        return;
    }
    // The clip keeps a very short bar inside the track's rounded ends.
    painter.setClipPath(track);
    QPainterPath bar;
    // Mirrors the bar for right-to-left layouts, where it fills from the right.
    bar.addRoundedRect(QRectF(QStyle::visualRect(layoutDirection(), rect(), logical)), radius, radius);
    painter.fillPath(bar, colors.primary);
}

} // namespace orbvane
