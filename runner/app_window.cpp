/*
 * Brings the window back and to the front, then tells the app over the channel to redraw.
 */
#include "runner/app_window.h"

#include "runner/call_without_answer.h"

#include <QWidget>

namespace orbvane {

AppWindow::AppWindow(QWidget& window, MethodChannel& channel) : _window(window), _channel(channel) {}

void AppWindow::raise()
{
    raise(_channel);
}

void AppWindow::raise(MethodChannel& via)
{
    // Clears only the minimized flag, so a maximized window comes back maximized.
    _window.setWindowState(_window.windowState() & ~Qt::WindowMinimized);
    _window.show();
    _window.raise();
    _window.activateWindow();
    _window.update();
    sendForceRedraw(via);
}

void AppWindow::sendForceRedraw(MethodChannel& via)
{
    callWithoutAnswer(via, QStringLiteral("forceRedraw"));
}

} // namespace orbvane
