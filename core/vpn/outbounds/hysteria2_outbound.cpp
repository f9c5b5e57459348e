/*
 * Builds the engine's JSON outbound for a Hysteria2 server. The TLS block is always written, while
 * rates, server name and obfs appear only when set, so an absent value leaves no key behind.
 */
#include "core/vpn/outbounds/hysteria2_outbound.h"

#include "core/models/server.h"
#include "core/util/json_qstring.h"

namespace orbvane {

nlohmann::ordered_json hysteria2Outbound(const Hysteria2Server& server)
{
    nlohmann::ordered_json out;
    out["type"] = "hysteria2";
    out["tag"] = outboundTagForId(server.id);
    out["server"] = server.address;
    out["server_port"] = server.port;
    out["password"] = server.password;
    if (server.upMbps)
        out["up_mbps"] = *server.upMbps;
    if (server.downMbps)
        out["down_mbps"] = *server.downMbps;
    nlohmann::ordered_json tls;
    tls["enabled"] = true;
    if (server.sni && !server.sni->isEmpty())
        tls["server_name"] = *server.sni;
    if (server.insecure)
        tls["insecure"] = true;
    tls["alpn"] = nlohmann::ordered_json::array({"h3"});
    out["tls"] = tls;
    // Both parts are needed: another obfs name, or "salamander" with an empty password, writes no
    // obfs block at all.
    if (server.obfs == QLatin1String("salamander") && !server.obfsPassword.isEmpty())
        out["obfs"] = {{"type", "salamander"}, {"password", server.obfsPassword}};
    return out;
}

} // namespace orbvane
