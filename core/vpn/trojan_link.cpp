#include "core/vpn/trojan_link.h"

#include "core/vpn/link_text.h"
#include "core/vpn/server_import_error.h"
#include "core/vpn/share_uri.h"

namespace orbvane {

TrojanServer parseTrojanUri(const QString& link)
{
    const auto uri = ShareUri::parse(link);
    if (uri.userInfo.isEmpty() || uri.host.isEmpty() || uri.port == 0)
        throw ServerImportError(ServerImportFailure::trojanIncomplete);
    TrojanServer server;
    server.id = newServerId();
    server.name = uri.displayName();
    server.address = uri.host;
    server.port = uri.port;
    server.password = percentDecode(uri.userInfo);
    server.network = uri.query(QStringLiteral("type"), QStringLiteral("tcp"));
    server.security = uri.query(QStringLiteral("security"), QStringLiteral("tls"));
    server.sni = uri.queryEither(QStringLiteral("sni"), QStringLiteral("peer"));
    server.fingerprint = uri.query(QStringLiteral("fp"));
    server.path = percentDecode(uri.query(QStringLiteral("path"), QString()));
    server.host = uri.query(QStringLiteral("host"), QString());
    server.serviceName = uri.query(QStringLiteral("serviceName"), QString());
    return server;
}

} // namespace orbvane
