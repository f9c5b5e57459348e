#include "runner/app_window.h"

#include "channel/method_channel.h"
#include "runner/runner_log_category.h"

#include <QApplication>
#include <QMainWindow>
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

std::weak_ptr<MethodChannel> AppWindow::channel;

QWidget* AppWindow::mainWindow()
{
    // Top-level widgets come in no set order, so a main window wins over
    // other normal windows.
    QWidget* first = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowType() != Qt::Window)
            continue;
        if (qobject_cast<QMainWindow*>(widget))
            return widget;
        if (!first)
            first = widget;
    }
    return first;
}

void AppWindow::raise(MethodChannel* via)
{
    if (QWidget* window = mainWindow()) {
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
        window->raise();
        window->activateWindow();
        window->update();
    }
    std::shared_ptr<MethodChannel> stored;
    if (!via) {
        stored = channel.lock();
        via = stored.get();
    }
    if (!via)
        return;
    sendWithoutAnswer(via->invokeMethod(QStringLiteral("forceRedraw")));
}

} // namespace orbvane
