/*
 * Builds the JSON outbound for a VMess server. The id, cipher and alter id are always written, TLS
 * and transport only when the server's settings call for them.
 */
#include "core/vpn/outbounds/vmess_outbound.h"

#include "core/models/server.h"
#include "core/util/json_qstring.h"
#include "core/vpn/outbounds/v2ray_transport.h"

namespace orbvane {

nlohmann::ordered_json vmessOutbound(const VmessServer& server)
{
    nlohmann::ordered_json out;
    out["type"] = "vmess";
    out["tag"] = outboundTagForId(server.id);
    out["server"] = server.address;
    out["server_port"] = server.port;
    out["uuid"] = server.uuid;
    // This key carries the cipher, with "auto" for an empty one; whether TLS is used is decided
    // separately below.
    out["security"] = server.cipher.isEmpty() ? QStringLiteral("auto") : server.cipher;
    out["alter_id"] = server.alterId;
    // The member is text, not a flag, so only the exact value "tls" writes the block.
    if (server.tls == QLatin1String("tls")) {
        nlohmann::ordered_json tls;
        tls["enabled"] = true;
        if (server.sni && !server.sni->isEmpty())
            tls["server_name"] = *server.sni;
        out["tls"] = tls;
    }
    if (auto transport = v2rayTransport(server.network, server.path, server.host, server.serviceName))
        out["transport"] = *transport;
    return out;
}

} // namespace orbvane
