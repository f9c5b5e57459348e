/*
 * Builds a WireGuard endpoint with a single peer: the server's address and public key go into the
 * peer, the local addresses and private key into the endpoint around it.
 */
#include "core/vpn/outbounds/wireguard_endpoint.h"

#include "core/models/server.h"
#include "core/util/json_qstring.h"

namespace orbvane {

nlohmann::ordered_json wireGuardEndpoint(const WireGuardServer& server, int defaultMtu)
{
    // The tunnel resolves and routes IPv4 only, so IPv6 ranges are left out.
    QStringList allowed;
    for (const auto& range : server.allowedIps)
        if (!range.contains(QLatin1Char(':')))
            allowed.push_back(range);
    // Reached for an empty list and also for one holding only IPv6 ranges: "::/0" alone ends up as
    // all of IPv4.
    if (allowed.isEmpty())
        allowed.push_back(QStringLiteral("0.0.0.0/0"));

    nlohmann::ordered_json peer;
    peer["address"] = server.address;
    peer["port"] = server.port;
    peer["public_key"] = server.peerPublicKey;
    // A key of blanks counts as none.
    if (server.preSharedKey && !server.preSharedKey->trimmed().isEmpty())
        peer["pre_shared_key"] = server.preSharedKey->trimmed();
    peer["allowed_ips"] = allowed;
    // The default applies only when no value is set; a stored 0 is passed on as 0.
    peer["persistent_keepalive_interval"] = server.persistentKeepalive.value_or(25);

    nlohmann::ordered_json out;
    out["type"] = "wireguard";
    out["tag"] = outboundTagForId(server.id);
    out["system"] = false;
    out["mtu"] = server.mtu.value_or(defaultMtu);
    out["address"] = server.localAddresses;
    out["private_key"] = server.privateKey;
    out["peers"] = nlohmann::ordered_json::array({peer});
    return out;
}

} // namespace orbvane
