/*
 * Derives the manifest addresses, downloads the manifests and chooses the release to offer.
 * fetchLatest reads the stable manifest and, on the beta channel, the beta one after it; both go
 * through fetchOne, which turns failures into an empty result so that one unreadable manifest does
 * not hide the other.
 */
#include "core/network/update_service.h"

#include "core/net/http_client.h"
#include "core/network/version_order.h"
#include "core/util/log_categories.h"
#include "core/vpn/time_limit.h"

#include <QUrl>

namespace orbvane {

UpdateService::UpdateService(HttpClient& http, UpdateServiceOptions options) : _http(http), _options(std::move(options))
{
}

QString UpdateService::vpnEditionManifest(const QString& base)
{
    QString address = base;
    // An address that already names the VPN edition is kept: a second
    // rewrite would ask for "/version-vpn-vpn…", which nobody publishes.
    if (address.contains(QLatin1String("/version-vpn")))
        return address;
    // Tried before the plain "/version", which is also its prefix: replacing that first would turn
    // "/version-connect-macos.json" into "/version-vpn-connect-macos.json" instead of
    // "/version-vpn-macos.json".
    const QString connect = QStringLiteral("/version-connect");
    qsizetype at = address.indexOf(connect);
    if (at >= 0)
        return address.replace(at, connect.size(), QStringLiteral("/version-vpn"));
    const QString version = QStringLiteral("/version");
    at = address.indexOf(version);
    if (at >= 0)
        address.replace(at, version.size(), QStringLiteral("/version-vpn"));
    return address;
}

QString UpdateService::betaVariant(const QString& address)
{
    // Without a slash the index is -1, so left(0) is empty and mid(0) is the whole address.
    const qsizetype slash = address.lastIndexOf(u'/');
    return address.left(slash + 1) + QStringLiteral("beta-") + address.mid(slash + 1);
}

QString UpdateService::manifestUrl(bool beta) const
{
    const QString stable = vpnEditionManifest(_options.manifestBase);
    return beta ? betaVariant(stable) : stable;
}

bool UpdateService::allowed(const QUrl& url) const
{
    if (url.scheme() == QLatin1String("https"))
        return true;
    // Matches the literal address, so "localhost" is refused even with the option on.
    return _options.allowLoopbackHttp && url.scheme() == QLatin1String("http") &&
           url.host() == QLatin1String("127.0.0.1");
}

// Takes the address by value because the coroutine still logs it after suspending, when a caller's
// temporary would be gone.
QCoro::Task<std::optional<UpdateInfo>> UpdateService::fetchOne(QString address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || !allowed(url)) {
        qCWarning(lcNet).noquote() << "update manifest: refusing" << address << "(https only)";
        co_return std::nullopt;
    }
    HttpClientRequest request{.method = "GET", .url = url};
    request.timeout = _options.timeout;
    // 1,048,576 bytes, a cap on how much of an answer is accepted into memory.
    request.maxBodyBytes = 1024 * 1024;
    try {
        // The timeout is set on the request and again around the whole send; an empty result means
        // the outer limit ran out.
        auto sending = withinLimit(_http.send(std::move(request)), _options.timeout);
        const std::optional<HttpClientResponse> response = co_await sending;
        if (!response) {
            qCInfo(lcNet).noquote() << "update manifest: no answer in time from" << address;
            co_return std::nullopt;
        }
        if (response->status != 200) {
            qCInfo(lcNet).noquote() << "update manifest:" << address << "answered" << response->status;
            co_return std::nullopt;
        }
        co_return UpdateInfo::fromJson(nlohmann::json::parse(response->body.toStdString()));
    } catch (const std::exception& error) {
        qCInfo(lcNet).noquote() << "update manifest:" << address << "unreadable:" << error.what();
    }
    co_return std::nullopt;
}

// The reads run one after the other, so with the default 15 s limit a beta check can wait about 30
// s.
QCoro::Task<std::optional<UpdateInfo>> UpdateService::fetchLatest(bool beta)
{
    auto readingStable = fetchOne(manifestUrl(false));
    const std::optional<UpdateInfo> stable = co_await readingStable;
    if (!beta)
        co_return stable;
    auto readingBeta = fetchOne(manifestUrl(true));
    const std::optional<UpdateInfo> candidate = co_await readingBeta;
    if (!stable)
        co_return candidate;
    if (!candidate)
        co_return stable;
    // Equal versions fall through to the stable release.
    if (isNewerVersion(candidate->versionName, stable->versionName))
        co_return candidate->asBeta();
    co_return stable;
}

} // namespace orbvane
