/*
 * Builds the JSON outbound for a TUIC server. TLS is always on, and empty settings for congestion
 * control and ALPN fall back to "bbr" and "h3".
 */
#include "core/vpn/outbounds/tuic_outbound.h"

#include "core/models/server.h"
#include "core/util/json_qstring.h"

namespace orbvane {

nlohmann::ordered_json tuicOutbound(const TuicServer& server)
{
    nlohmann::ordered_json out;
    out["type"] = "tuic";
    out["tag"] = outboundTagForId(server.id);
    out["server"] = server.address;
    out["server_port"] = server.port;
    out["uuid"] = server.uuid;
    out["password"] = server.password;
    out["congestion_control"] = server.congestionControl.isEmpty() ? QStringLiteral("bbr") : server.congestionControl;
    nlohmann::ordered_json tls;
    tls["enabled"] = true;
    if (server.sni && !server.sni->isEmpty())
        tls["server_name"] = *server.sni;
    if (server.insecure)
        tls["insecure"] = true;
    // The engine gets a list, but the server holds one text, which becomes the single item: "h3"
    // gives ["h3"].
    tls["alpn"] = nlohmann::ordered_json::array({server.alpn.isEmpty() ? QStringLiteral("h3") : server.alpn});
    out["tls"] = tls;
    return out;
}

} // namespace orbvane
