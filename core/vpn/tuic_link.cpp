#include "core/vpn/tuic_link.h"

#include "core/vpn/link_text.h"
#include "core/vpn/server_import_error.h"
#include "core/vpn/share_uri.h"

namespace orbvane {

TuicServer parseTuicUri(const QString& link)
{
    const auto uri = ShareUri::parse(link);
    if (uri.userInfo.isEmpty() || uri.host.isEmpty() || uri.port == 0)
        throw ServerImportError(ServerImportFailure::tuicIncomplete);
    TuicServer server;
    server.id = newServerId();
    server.name = uri.displayName();
    server.address = uri.host;
    server.port = uri.port;
    const auto colon = uri.userInfo.indexOf(QLatin1Char(':'));
    server.uuid = percentDecode(colon < 0 ? uri.userInfo : uri.userInfo.left(colon));
    server.password = colon < 0 ? QString() : percentDecode(uri.userInfo.mid(colon + 1));
    server.sni = uri.queryEither(QStringLiteral("sni"), QStringLiteral("peer"));
    server.congestionControl = uri.queryEither(QStringLiteral("congestion_control"), QStringLiteral("congestion"))
                                   .value_or(QStringLiteral("bbr"));
    server.insecure = uri.query(QStringLiteral("insecure")) == QStringLiteral("1") ||
                      uri.query(QStringLiteral("allow_insecure")) == QStringLiteral("1");
    server.alpn = uri.query(QStringLiteral("alpn"), QStringLiteral("h3"));
    return server;
}

} // namespace orbvane
