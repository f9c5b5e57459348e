#include "runner/overlays/portal_screenshot.h"

#include "runner/runner_log_category.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QTimer>
#include <QUrl>

namespace orbvane {

QImage PortalScreenshot::take()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return {};
    const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/portal/desktop"),
                                                       QStringLiteral("org.freedesktop.portal.Screenshot"),
                                                       QStringLiteral("Screenshot"));
    call << QString() << QVariantMap{{QStringLiteral("interactive"), false}};
    const QDBusReply<QDBusObjectPath> handle = bus.call(call, QDBus::Block, kWaitMs);
    if (!handle.isValid()) {
        qCInfo(lcRunner, "[overlay] no screenshot portal: %s", qPrintable(handle.error().message()));
        return {};
    }
    PortalScreenshot request;
    bus.connect(service, handle.value().path(), QStringLiteral("org.freedesktop.portal.Request"),
                QStringLiteral("Response"), &request, SLOT(onResponse(uint, QVariantMap)));
    QTimer::singleShot(kWaitMs, &request._loop, &QEventLoop::quit);
    request._loop.exec();
    if (request._code != 0)
        return {};
    const QUrl uri(request._results.value(QStringLiteral("uri")).toString());
    return uri.isLocalFile() ? QImage(uri.toLocalFile()) : QImage();
}

void PortalScreenshot::onResponse(uint response, const QVariantMap& results)
{
    _code = response;
    _results = results;
    _loop.quit();
}

} // namespace orbvane
