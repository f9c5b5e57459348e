/*
 * Asks the desktop portal for a screenshot over the session bus and loads the resulting file. The
 * exchange has two stages: the method call returns only the path of a request object, and the
 * picture's address comes later in that object's Response signal. onResponse() passes that signal
 * on as responded(), which the coroutine awaits.
 */
#include "runner/overlays/portal_screenshot.h"

#include "runner/runner_log_category.h"

#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QUrl>

#include <chrono>
#include <memory>

namespace orbvane {

QCoro::Task<QImage> PortalScreenshot::take()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return QImage();
    const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/portal/desktop"),
                                                       QStringLiteral("org.freedesktop.portal.Screenshot"),
                                                       QStringLiteral("Screenshot"));
    call << QString() << QVariantMap{{QStringLiteral("interactive"), false}};
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, kWaitMs));
    // A call that has already finished is read straight away, without suspending.
    if (!watcher.isFinished()) {
        auto finished = qCoro(&watcher, &QDBusPendingCallWatcher::finished);
        co_await std::move(finished);
    }
    const QDBusMessage reply = watcher.reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
        qCInfo(lcRunner, "[overlay] no screenshot portal: %s", qPrintable(reply.errorMessage()));
        co_return QImage();
    }
    const QString handle = reply.arguments().constFirst().value<QDBusObjectPath>().path();
    // Lives in the coroutine's frame, so it stays alive across the wait below; its destruction at
    // the end also ends the D-Bus connection.
    const auto request = std::make_unique<PortalScreenshot>();
    bus.connect(service, handle, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
                request.get(), SLOT(onResponse(uint, QVariantMap)));
    auto answering = qCoro(request.get(), &PortalScreenshot::responded, std::chrono::milliseconds(kWaitMs));
    const auto answer = co_await std::move(answering);
    // The answer is empty on a timeout; a response code other than 0 means there is no picture.
    if (!answer || std::get<0>(*answer) != 0)
        co_return QImage();
    // A missing uri gives an empty URL, which is not a local file and so ends in a null image.
    const QUrl uri(std::get<1>(*answer).value(QStringLiteral("uri")).toString());
    co_return uri.isLocalFile() ? QImage(uri.toLocalFile()) : QImage();
}

void PortalScreenshot::onResponse(uint response, const QVariantMap& results)
{
    emit responded(response, results);
}

} // namespace orbvane
