#include "runner/app_window.h"

#include "channel/method_channel.h"
#include "runner/runner_log_category.h"

#include <QWidget>

namespace orbvane {
namespace {

QCoro::Task<void> sendWithoutAnswer(QCoro::Task<QVariant> call)
{
    try {
        co_await std::move(call);
    } catch (const std::exception& e) {
        qCInfo(lcRunner, "[window] forceRedraw not taken: %s", e.what());
    }
}

} // namespace

AppWindow::AppWindow(QWidget& window, MethodChannel& channel) : _window(window), _channel(channel) {}

void AppWindow::raise()
{
    raise(_channel);
}

void AppWindow::raise(MethodChannel& via)
{
    _window.setWindowState(_window.windowState() & ~Qt::WindowMinimized);
    _window.show();
    _window.raise();
    _window.activateWindow();
    _window.update();
    sendWithoutAnswer(via.invokeMethod(QStringLiteral("forceRedraw")));
}

} // namespace orbvane
