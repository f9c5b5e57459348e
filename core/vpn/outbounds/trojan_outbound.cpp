/*
 * Builds the JSON outbound for a Trojan server. The address and password always go in; a TLS block
 * follows only for the security value "tls", and v2rayTransport decides from the network name
 * whether a transport is added.
 */
#include "core/vpn/outbounds/trojan_outbound.h"

#include "core/models/server.h"
#include "core/util/json_qstring.h"
#include "core/vpn/outbounds/v2ray_transport.h"

namespace orbvane {

nlohmann::ordered_json trojanOutbound(const TrojanServer& server)
{
    nlohmann::ordered_json out;
    out["type"] = "trojan";
    out["tag"] = outboundTagForId(server.id);
    out["server"] = server.address;
    out["server_port"] = server.port;
    out["password"] = server.password;
    if (server.security == QLatin1String("tls")) {
        nlohmann::ordered_json tls;
        tls["enabled"] = true;
        if (server.sni && !server.sni->isEmpty())
            tls["server_name"] = *server.sni;
        // nlohmann reads a braced list of pairs that each start with a string as an object, so
        // this is an object with two keys.
        if (server.fingerprint && !server.fingerprint->isEmpty())
            tls["utls"] = {{"enabled", true}, {"fingerprint", *server.fingerprint}};
        out["tls"] = tls;
    }
    if (auto transport = v2rayTransport(server.network, server.path, server.host, server.serviceName))
        out["transport"] = *transport;
    return out;
}

} // namespace orbvane
