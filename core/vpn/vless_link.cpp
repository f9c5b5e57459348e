/*
 * Turns a VLESS share link into a server entry: ShareUri splits the link, the required parts are
 * checked, and the query keys then fill the remaining fields, some with defaults.
 */
#include "core/vpn/vless_link.h"

#include "core/vpn/link_text.h"
#include "core/vpn/server_import_error.h"
#include "core/vpn/share_uri.h"

namespace orbvane {

VlessServer parseVlessUri(const QString& link)
{
    const auto uri = ShareUri::parse(link);
    // Checked before anything is filled in, so an incomplete link yields no server; port 0 counts
    // as missing.
    if (uri.userInfo.isEmpty() || uri.host.isEmpty() || uri.port == 0)
        throw ServerImportError(ServerImportFailure::vlessIncomplete);
    VlessServer server;
    server.id = newServerId();
    server.name = uri.displayName();
    server.address = uri.host;
    server.port = uri.port;
    server.uuid = uri.userInfo;
    // These keys have defaults: a link without them gets an empty flow, encryption "none", network
    // "tcp" and security "none".
    server.flow = uri.query(QStringLiteral("flow"), QString());
    server.encryption = uri.query(QStringLiteral("encryption"), QStringLiteral("none"));
    server.network = uri.query(QStringLiteral("type"), QStringLiteral("tcp"));
    server.security = uri.query(QStringLiteral("security"), QStringLiteral("none"));
    server.sni = uri.query(QStringLiteral("sni"));
    server.publicKey = uri.query(QStringLiteral("pbk"));
    server.shortId = uri.query(QStringLiteral("sid"));
    server.fingerprint = uri.query(QStringLiteral("fp"));
    // Paths often arrive encoded twice; the form decoding took off one layer.
    server.path = percentDecode(uri.query(QStringLiteral("path"), QString()));
    server.host = uri.query(QStringLiteral("host"), QString());
    server.serviceName = uri.query(QStringLiteral("serviceName"), QString());
    return server;
}

} // namespace orbvane
