/*
 * Turns a Hysteria2 share link into a server record. The link is brought to one scheme, split by
 * ShareUri, checked for a host and a port, and then copied field by field under a newly made id.
 * Options may come under either of two key spellings, and an option the link lacks does not stop
 * the import.
 */
#include "core/vpn/hysteria2_link.h"

#include "core/vpn/link_text.h"
#include "core/vpn/server_import_error.h"
#include "core/vpn/share_uri.h"

namespace orbvane {

namespace {
std::optional<int> mbps(const ShareUri& uri, const char* key, const char* shortKey)
{
    // Text that is no whole number, such as "100 mbps", gives no value, so a bad rate is dropped
    // and the import goes on.
    const auto text = uri.queryEither(QLatin1String(key), QLatin1String(shortKey));
    return text ? parseDecimalInt(*text) : std::nullopt;
}
} // namespace

Hysteria2Server parseHysteria2Uri(const QString& link)
{
    static const QString shortScheme = QStringLiteral("hy2://");
    QString text = link;
    if (text.startsWith(shortScheme))
        text = QStringLiteral("hysteria2://") + text.mid(shortScheme.size());
    const auto uri = ShareUri::parse(text);
    // Only these two parts are checked here; an empty password passes.
    if (uri.host.isEmpty() || uri.port == 0)
        throw ServerImportError(ServerImportFailure::hysteria2Incomplete);
    Hysteria2Server server;
    server.id = newServerId();
    server.name = uri.displayName();
    server.address = uri.host;
    server.port = uri.port;
    server.password = percentDecode(uri.userInfo);
    server.sni = uri.queryEither(QStringLiteral("sni"), QStringLiteral("peer"));
    const auto insecure = uri.query(QStringLiteral("insecure"));
    // Only the exact texts "1" and "true" turn this on; "True", "yes" or no key at all leave it
    // off.
    server.insecure = insecure == QStringLiteral("1") || insecure == QStringLiteral("true");
    server.obfs = uri.query(QStringLiteral("obfs"), QString());
    server.obfsPassword =
        uri.queryEither(QStringLiteral("obfs-password"), QStringLiteral("obfsPassword")).value_or(QString());
    server.upMbps = mbps(uri, "upmbps", "up");
    server.downMbps = mbps(uri, "downmbps", "down");
    return server;
}

} // namespace orbvane
