#include "core/models/vless_server.h"

#include "core/models/json_fields.h"
#include "core/util/json_qstring.h"

namespace orbvane {

nlohmann::ordered_json VlessServer::toJson() const
{
    nlohmann::ordered_json json;
    json["id"] = id;
    json["name"] = name;
    json["address"] = address;
    json["port"] = port;
    json["uuid"] = uuid;
    json["flow"] = flow;
    json["encryption"] = encryption;
    json["network"] = network;
    json["security"] = security;
    json["sni"] = optionalToJson(sni);
    json["publicKey"] = optionalToJson(publicKey);
    json["shortId"] = optionalToJson(shortId);
    json["fingerprint"] = optionalToJson(fingerprint);
    json["path"] = path;
    json["host"] = host;
    json["serviceName"] = serviceName;
    json["runtimeType"] = kRuntimeType;
    return json;
}

VlessServer VlessServer::fromJson(const nlohmann::ordered_json& json)
{
    const JsonFields fields(json, QStringLiteral("VlessServer"));
    VlessServer server;
    server.id = fields.requiredText("id");
    server.name = fields.requiredText("name");
    server.address = fields.requiredText("address");
    server.port = int(fields.requiredInt("port"));
    server.uuid = fields.requiredText("uuid");
    server.flow = fields.text("flow", server.flow);
    server.encryption = fields.text("encryption", server.encryption);
    server.network = fields.text("network", server.network);
    server.security = fields.text("security", server.security);
    server.sni = fields.optionalText("sni");
    server.publicKey = fields.optionalText("publicKey");
    server.shortId = fields.optionalText("shortId");
    server.fingerprint = fields.optionalText("fingerprint");
    server.path = fields.text("path", server.path);
    server.host = fields.text("host", server.host);
    server.serviceName = fields.text("serviceName", server.serviceName);
    return server;
}

QString VlessServer::toString() const
{
    return QStringLiteral("Server.vless(id: ") + id + QStringLiteral(", name: ") + name +
           QStringLiteral(", address: ") + address + QStringLiteral(", port: ") + QString::number(port) +
           QStringLiteral(", uuid: ") + uuid + QStringLiteral(", flow: ") + flow + QStringLiteral(", encryption: ") +
           encryption + QStringLiteral(", network: ") + network + QStringLiteral(", security: ") + security +
           QStringLiteral(", sni: ") + optionalToText(sni) + QStringLiteral(", publicKey: ") +
           optionalToText(publicKey) + QStringLiteral(", shortId: ") + optionalToText(shortId) +
           QStringLiteral(", fingerprint: ") + optionalToText(fingerprint) + QStringLiteral(", path: ") + path +
           QStringLiteral(", host: ") + host + QStringLiteral(", serviceName: ") + serviceName + QStringLiteral(")");
}

} // namespace orbvane
