#include "core/models/wg_peer.h"

#include "core/models/json_fields.h"
#include "core/util/json_qstring.h"

#include <QHashFunctions>

namespace orbvane {

nlohmann::ordered_json WgPeer::toJson() const
{
    nlohmann::ordered_json json;
    json["name"] = name;
    json["publicKey"] = publicKey;
    json["privateKey"] = privateKey;
    json["address"] = address;
    json["presharedKey"] = presharedKey;
    json["fullTunnel"] = fullTunnel;
    return json;
}

WgPeer WgPeer::fromJson(const nlohmann::ordered_json& json)
{
    const JsonFields fields(json, QStringLiteral("WgPeer"));
    WgPeer peer;
    peer.name = fields.text("name", {});
    peer.publicKey = fields.text("publicKey", {});
    peer.privateKey = fields.text("privateKey", {});
    peer.address = fields.text("address", {});
    peer.presharedKey = fields.text("presharedKey", {});
    peer.fullTunnel = fields.boolean("fullTunnel", false);
    return peer;
}

QString WgPeer::toString() const
{
    return QStringLiteral("WgPeer(name: ") + name + QStringLiteral(", publicKey: ") + publicKey +
           QStringLiteral(", address: ") + address + QStringLiteral(", fullTunnel: ") +
           (fullTunnel ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(")");
}

size_t qHash(const WgPeer& peer, size_t seed)
{
    return qHashMulti(seed, peer.name, peer.publicKey, peer.privateKey, peer.address, peer.presharedKey,
                      peer.fullTunnel);
}

} // namespace orbvane
