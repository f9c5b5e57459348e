#include "core/models/wireguard_server.h"

#include "core/models/json_fields.h"
#include "core/util/json_qstring.h"

namespace orbvane {

nlohmann::ordered_json WireGuardServer::toJson() const
{
    nlohmann::ordered_json json;
    json["id"] = id;
    json["name"] = name;
    json["address"] = address;
    json["port"] = port;
    json["privateKey"] = privateKey;
    json["peerPublicKey"] = peerPublicKey;
    json["preSharedKey"] = optionalToJson(preSharedKey);
    json["localAddresses"] = localAddresses;
    json["allowedIps"] = allowedIps;
    json["dns"] = dns;
    json["mtu"] = optionalToJson(mtu);
    json["persistentKeepalive"] = optionalToJson(persistentKeepalive);
    json["runtimeType"] = kRuntimeType;
    return json;
}

WireGuardServer WireGuardServer::fromJson(const nlohmann::ordered_json& json)
{
    const JsonFields fields(json, QStringLiteral("WireGuardServer"));
    WireGuardServer server;
    server.id = fields.requiredText("id");
    server.name = fields.requiredText("name");
    server.address = fields.requiredText("address");
    server.port = int(fields.requiredInt("port"));
    server.privateKey = fields.requiredText("privateKey");
    server.peerPublicKey = fields.requiredText("peerPublicKey");
    server.preSharedKey = fields.optionalText("preSharedKey");
    server.localAddresses = fields.textList("localAddresses", server.localAddresses);
    server.allowedIps = fields.textList("allowedIps", server.allowedIps);
    server.dns = fields.textList("dns", server.dns);
    server.mtu = fields.optionalInt32("mtu");
    server.persistentKeepalive = fields.optionalInt32("persistentKeepalive");
    return server;
}

QString WireGuardServer::toString() const
{
    return QStringLiteral("Server.wireGuard(id: ") + id + QStringLiteral(", name: ") + name +
           QStringLiteral(", address: ") + address + QStringLiteral(", port: ") + QString::number(port) +
           QStringLiteral(", privateKey: ") + privateKey + QStringLiteral(", peerPublicKey: ") + peerPublicKey +
           QStringLiteral(", preSharedKey: ") + optionalToText(preSharedKey) + QStringLiteral(", localAddresses: ") +
           listToText(localAddresses) + QStringLiteral(", allowedIps: ") + listToText(allowedIps) +
           QStringLiteral(", dns: ") + listToText(dns) + QStringLiteral(", mtu: ") +
           (mtu ? QString::number(*mtu) : QStringLiteral("null")) + QStringLiteral(", persistentKeepalive: ") +
           (persistentKeepalive ? QString::number(*persistentKeepalive) : QStringLiteral("null")) + QStringLiteral(")");
}

} // namespace orbvane
