#include "runner/app_delegate.h"

#include "runner/app_window.h"
#include "runner/fd_limit.h"

#include <QApplication>
#include <QWidget>

namespace orbvane {

AppDelegate::AppDelegate(QApplication& app, AppWindow& window, QObject* parent) : QObject(parent), _window(window)
{
    raiseFileDescriptorLimit();
    app.setQuitOnLastWindowClosed(false);
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (!hasVisibleWindows)
        _window.raise();
    return true;
}

bool AppDelegate::hasVisibleWindows()
{
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowType() == Qt::Window && widget->isVisible() && !widget->isMinimized())
            return true;
    }
    return false;
}

void AppDelegate::reopen()
{
    const bool visible = hasVisibleWindows();
    if (visible) {
        // What the desktop does for a click on a running application's
        // icon: its window comes to the front.
        _window.window().raise();
        _window.window().activateWindow();
    }
    applicationShouldHandleReopen(visible);
}

} // namespace orbvane
