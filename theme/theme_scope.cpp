/*
 * Keeps one host widget's palette and font in step with the theme. setTheme picks the two ends of
 * a fade, the animation feeds its progress to show, and show stores the mixed theme before it
 * signals, so a listener that asks for the theme gets the new colours.
 */
#include "theme/theme_scope.h"

#include "theme/motion.h"

#include <QGuiApplication>
#include <QVariantAnimation>
#include <QWidget>

namespace orbvane {

ThemeScope::ThemeScope(QWidget& host, AppTheme initial)
    : QObject(&host), _host(&host), _current(initial), _target(initial), _from(initial),
      _animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("themeScope"));
    _animation->setStartValue(0.0);
    _animation->setEndValue(1.0);
    _animation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { show(AppTheme::interpolate(_from, _target, value.toDouble())); });
    _host->setFont(AppTheme::appFont());
    if (qGuiApp != nullptr) {
        connect(qGuiApp, &QGuiApplication::fontChanged, this, [this] {
            if (_host) {
                _host->setFont(AppTheme::appFont());
            }
        });
        // The font's faces follow the interface's direction.
        connect(qGuiApp, &QGuiApplication::layoutDirectionChanged, this, [this] {
            if (_host) {
                _host->setFont(AppTheme::appFont());
            }
        });
    }
    // Gives the host its palette at once, without waiting for a first setTheme.
    show(_current);
}

void ThemeScope::setTheme(const AppTheme& theme)
{
    // Compared with the target, not the shown theme, so a repeated call during a fade does not
    // restart it.
    if (theme == _target) {
        return;
    }
    const bool brightnessChanges = theme.brightness() != _target.brightness();
    _animation->stop();
    // A change in the middle of a fade starts from the mixed colours on screen, so nothing jumps.
    _from = _current;
    _target = theme;
    if (brightnessChanges) {
        emit brightnessChanged(theme.isDark());
    }
    const int duration = Motion::duration(Motion::themeChangeMs);
    // With animations off the target is shown in this call, still with one themeChanged.
    if (duration == 0) {
        show(_target);
        return;
    }
    _animation->setDuration(duration);
    _animation->start();
}

void ThemeScope::show(const AppTheme& theme)
{
    _current = theme;
    if (_host) {
        _host->setPalette(_current.palette());
    }
    emit themeChanged();
}

ThemeScope* ThemeScope::find(const QWidget* widget)
{
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        // Only direct children count, so a scope further down is not taken for this widget's own;
        // the nearest host upwards wins.
        if (auto* scope = w->findChild<ThemeScope*>(QString(), Qt::FindDirectChildrenOnly)) {
            return scope;
        }
    }
    return nullptr;
}

const AppTheme& ThemeScope::of(const QWidget* widget)
{
    if (const ThemeScope* scope = find(widget)) {
        return scope->theme();
    }
    static const AppTheme fallback = AppTheme::light();
    return fallback;
}

} // namespace orbvane
