#pragma once

#include "theme/animations_off.h"
#include "theme/app_theme.h"

#include <QString>
#include <QWidget>

namespace orbvane {

class GreenBackground;
class ThemeScope;

namespace test {

// A window for one widget of the kit: the theme scope and the app's
// background under it, as the root view has them, with animations off.
// `grab` writes the window to screenshots/kit/NAME-light.png (or -dark) in
// the build folder, to look at.
class KitStage {
public:
    explicit KitStage(const AppTheme& theme = AppTheme::light(), QSize size = QSize(400, 300));
    ~KitStage();
    KitStage(const KitStage&) = delete;
    KitStage& operator=(const KitStage&) = delete;

    QWidget& window() { return _window; }
    ThemeScope& scope() { return *_scope; }
    // The page area the tested widgets go into (a child of the background).
    QWidget& page() { return *_page; }
    QImage grab(const QString& name);

private:
    AnimationsOff _animationsOff;
    QWidget _window;
    ThemeScope* _scope;
    GreenBackground* _background;
    QWidget* _page;
};

} // namespace test
} // namespace orbvane
