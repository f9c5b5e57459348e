/*
 * Builds what an exchange needs before it is sent and the errors it may end with. joinedHeaders()
 * and openRequestBody() turn a request into headers without repeats and a readable device.
 * transportFailure() picks a message by the kind of failure, and the two text functions give only
 * the reason, without naming the request. Nothing is kept between calls, so order does not matter.
 */
#include "core/net/http_exchange.h"

#include "core/net/http_redirect.h"

#include <QFile>

namespace orbvane {
namespace {

using Kind = HttpClientError::Kind;

// Whole seconds are shown as seconds and the rest as milliseconds: 30000 ms gives "30 s", 1500 ms
// gives "1500 ms".
QString durationText(std::chrono::milliseconds duration)
{
    const auto ms = duration.count();
    if (ms % 1000 == 0)
        return QStringLiteral("%1 s").arg(ms / 1000);
    return QStringLiteral("%1 ms").arg(ms);
}

} // namespace

HttpHeaders joinedHeaders(const HttpHeaders& given)
{
    HttpHeaders joined;
    // Values join in the order given: "a" and then "b" under one name become "a, b".
    for (const auto& [name, value] : given.fields()) {
        const QByteArray earlier = joined.value(name);
        joined.set(name, joined.contains(name) ? earlier + ", " + value : value);
    }
    return joined;
}

std::unique_ptr<QIODevice> openRequestBody(const HttpClientRequest& request)
{
    if (const auto* made = std::get_if<HttpDeviceBody>(&request.body))
        return made->open();
    const auto* file = std::get_if<HttpFileBody>(&request.body);
    // Neither a device nor a file: the bytes are in the request itself, and null tells the caller
    // so.
    if (!file)
        return {};
    auto device = std::make_unique<QFile>(file->path);
    if (!device->open(QIODevice::ReadOnly))
        throw HttpClientError(
            Kind::FileIo, QStringLiteral("%1: cannot read %2: %3; check that the file exists and is readable")
                              .arg(describeRequest(request.method, request.url), file->path, device->errorString()));
    return device;
}

HttpClientError transportFailure(Kind kind, const QString& request, const QUrl& url, const QString& detail)
{
    const QString host = url.host();
    switch (kind) {
    case Kind::HostNotFound:
        return {kind,
                QStringLiteral("%1: cannot find the host %2; check the address and the network").arg(request, host)};
    case Kind::ConnectionRefused:
        // The port shown is the one in the URL, else the scheme's default, so an https URL without
        // a port reads "host:443".
        return {kind,
                QStringLiteral("%1: %2:%3 refused the connection; check that the server runs and the port is right")
                    .arg(request, host)
                    .arg(url.port(url.scheme() == QLatin1String("https") ? 443 : 80))};
    case Kind::ConnectionClosed:
        return {kind, QStringLiteral("%1: the server closed the connection before the answer was complete; try again")
                          .arg(request)};
    case Kind::Tls:
        return {kind, QStringLiteral("%1: the secure connection failed (%2); check the server's certificate and "
                                     "the system clock")
                          .arg(request, detail)};
    case Kind::Timeout:
        return {kind, QStringLiteral("%1: the connection timed out; check the network and try again").arg(request)};
    case Kind::Cancelled:
        return {kind, QStringLiteral("%1: cancelled as the HTTP client was shut down").arg(request)};
    // A kind without a text of its own is reported as Kind::Network, so callers cannot tell it
    // apart afterwards except by `detail`.
    default:
        return {Kind::Network, QStringLiteral("%1: %2; check the network and try again").arg(request, detail)};
    }
}

QString idleTimeoutText(std::chrono::milliseconds timeout)
{
    return QStringLiteral("no data moved for %1; check the connection and try again").arg(durationText(timeout));
}

QString bodyTooLargeText(qint64 maxBodyBytes)
{
    return QStringLiteral("the answer is larger than %1 bytes; stream it into a file instead").arg(maxBodyBytes);
}

} // namespace orbvane
