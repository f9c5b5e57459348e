/*
 * Builds and shows a themed window whose single page widget sits on the background, then saves
 * pictures of it on request.
 */
#include "tests/support/screens/kit_stage.h"

#include "tests/support/test_paths.h"

#include "theme/green_background.h"
#include "theme/theme_scope.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>

namespace orbvane::test {

KitStage::KitStage(const AppTheme& theme, QSize size)
{
    _scope = new ThemeScope(_window, theme);
    auto* layout = new QVBoxLayout(&_window);
    layout->setContentsMargins(0, 0, 0, 0);
    _background = new GreenBackground(&_window);
    layout->addWidget(_background);
    _page = new QWidget;
    _page->setObjectName(QStringLiteral("page"));
    _background->setContent(_page);
    _window.resize(size);
    _window.show();
    _window.activateWindow();
    // A window that does not become active only logs a warning, so tests that need no keyboard
    // focus can still go on.
    if (!QTest::qWaitForWindowActive(&_window)) {
        qWarning("the kit stage did not become the active window");
    }
}

KitStage::~KitStage() = default;

QImage KitStage::grab(const QString& name)
{
    // Views added to a shown layout appear on the next turn of the loop.
    QApplication::processEvents();
    const QImage image = _window.grab().toImage();
    const QString folder = QString::fromStdString(buildDir()) + QStringLiteral("/screenshots/kit");
    QDir().mkpath(folder);
    // The theme is read at the moment of the grab, so a widget named "button" gives
    // button-light.png and button-dark.png without one overwriting the other.
    const QString suffix = ThemeScope::of(&_window).isDark() ? QStringLiteral("dark") : QStringLiteral("light");
    image.save(QStringLiteral("%1/%2-%3.png").arg(folder, name, suffix));
    return image;
}

} // namespace orbvane::test
