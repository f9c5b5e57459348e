/*
 * Builds the JSON outbound for a VLESS server. Security decides the TLS part: "tls" gives a plain
 * block, "reality" the same block with a nested reality object, and other values none. The
 * transport is chosen by v2rayTransport and added last.
 */
#include "core/vpn/outbounds/vless_outbound.h"

#include "core/models/server.h"
#include "core/util/json_qstring.h"
#include "core/vpn/outbounds/v2ray_transport.h"

namespace orbvane {

nlohmann::ordered_json vlessOutbound(const VlessServer& server)
{
    nlohmann::ordered_json out;
    out["type"] = "vless";
    out["tag"] = outboundTagForId(server.id);
    out["server"] = server.address;
    out["server_port"] = server.port;
    out["uuid"] = server.uuid;
    if (!server.flow.isEmpty())
        out["flow"] = server.flow;
    out["packet_encoding"] = "xudp";
    // Kept as a flag because Reality is a form of TLS here: it opens the same block and then
    // changes the fingerprint default and adds its keys.
    const bool reality = server.security == QLatin1String("reality");
    if (reality || server.security == QLatin1String("tls")) {
        nlohmann::ordered_json tls;
        tls["enabled"] = true;
        if (server.sni)
            tls["server_name"] = *server.sni;
        // The server's own fingerprint wins in both modes. Without one, plain TLS writes no utls
        // object, while Reality falls through to the default below.
        if (server.fingerprint && !server.fingerprint->isEmpty())
            tls["utls"] = {{"enabled", true}, {"fingerprint", *server.fingerprint}};
        else if (reality)
            // Reality needs a browser-like hello; chrome is the common one.
            tls["utls"] = {{"enabled", true}, {"fingerprint", "chrome"}};
        if (reality) {
            nlohmann::ordered_json realityJson;
            realityJson["enabled"] = true;
            // The key and short id are copied when present; a server lacking them still gets an
            // enabled reality object, with no error raised here.
            if (server.publicKey)
                realityJson["public_key"] = *server.publicKey;
            if (server.shortId)
                realityJson["short_id"] = *server.shortId;
            tls["reality"] = realityJson;
        }
        out["tls"] = tls;
    }
    if (auto transport = v2rayTransport(server.network, server.path, server.host, server.serviceName))
        out["transport"] = *transport;
    return out;
}

} // namespace orbvane
