/*
 * Builds the JSON outbound for a Shadowsocks server: address, port, method and password go in
 * unchanged, and the tag is derived from the server's id.
 */
#include "core/vpn/outbounds/shadowsocks_outbound.h"

#include "core/models/server.h"
#include "core/util/json_qstring.h"

namespace orbvane {

nlohmann::ordered_json shadowsocksOutbound(const ShadowsocksServer& server)
{
    nlohmann::ordered_json out;
    out["type"] = "shadowsocks";
    out["tag"] = outboundTagForId(server.id);
    out["server"] = server.address;
    out["server_port"] = server.port;
    out["method"] = server.method;
    out["password"] = server.password;
    return out;
}

} // namespace orbvane
