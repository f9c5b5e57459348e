#pragma once

#include "theme/app_theme.h"

#include <QObject>
#include <QPointer>

class QVariantAnimation;
class QWidget;

namespace orbvane {

// Hands the theme to every view below its host widget (the root view), the
// way a widget finds it: ThemeScope::of(this). A change of theme cross-fades
// the colours over 200 ms; each step sets the host's palette, which repaints
// every view below it and gives plain Qt widgets their colours. The host
// also takes the app font, so plain Qt widgets below it write in the app's
// body text, and takes it again when the desktop's font changes.
class ThemeScope : public QObject {
    Q_OBJECT
public:
    // The scope becomes a child of `host` and lives as long as it.
    explicit ThemeScope(QWidget& host, AppTheme initial = AppTheme::light());

    // The theme to paint with now (between two themes while changing).
    const AppTheme& theme() const { return _current; }
    // The theme being changed to, or the one shown when no change runs.
    const AppTheme& target() const { return _target; }
    void setTheme(const AppTheme& theme);

    // The scope above `widget` (its own host included), or none.
    static ThemeScope* find(const QWidget* widget);
    // The theme of the scope above `widget`; the light theme where no scope
    // is (a view not placed in the app yet).
    static const AppTheme& of(const QWidget* widget);

signals:
    // After every step of a change, the last one included.
    void themeChanged();
    // Once per change of the target's brightness, as the change starts.
    void brightnessChanged(bool dark);

private:
    void show(const AppTheme& theme);

    QPointer<QWidget> _host;
    AppTheme _current;
    AppTheme _target;
    AppTheme _from;
    QVariantAnimation* _animation;
};

} // namespace orbvane
