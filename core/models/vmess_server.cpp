#include "core/models/vmess_server.h"

#include "core/models/json_fields.h"
#include "core/util/json_qstring.h"

namespace orbvane {

nlohmann::ordered_json VmessServer::toJson() const
{
    nlohmann::ordered_json json;
    json["id"] = id;
    json["name"] = name;
    json["address"] = address;
    json["port"] = port;
    json["uuid"] = uuid;
    json["alterId"] = alterId;
    json["cipher"] = cipher;
    json["network"] = network;
    json["tls"] = tls;
    json["sni"] = optionalToJson(sni);
    json["path"] = path;
    json["host"] = host;
    json["serviceName"] = serviceName;
    json["runtimeType"] = kRuntimeType;
    return json;
}

VmessServer VmessServer::fromJson(const nlohmann::ordered_json& json)
{
    const JsonFields fields(json, QStringLiteral("VmessServer"));
    VmessServer server;
    server.id = fields.requiredText("id");
    server.name = fields.requiredText("name");
    server.address = fields.requiredText("address");
    server.port = int(fields.requiredInt("port"));
    server.uuid = fields.requiredText("uuid");
    server.alterId = int(fields.integer("alterId", server.alterId));
    server.cipher = fields.text("cipher", server.cipher);
    server.network = fields.text("network", server.network);
    server.tls = fields.text("tls", server.tls);
    server.sni = fields.optionalText("sni");
    server.path = fields.text("path", server.path);
    server.host = fields.text("host", server.host);
    server.serviceName = fields.text("serviceName", server.serviceName);
    return server;
}

QString VmessServer::toString() const
{
    return QStringLiteral("Server.vmess(id: ") + id + QStringLiteral(", name: ") + name +
           QStringLiteral(", address: ") + address + QStringLiteral(", port: ") + QString::number(port) +
           QStringLiteral(", uuid: ") + uuid + QStringLiteral(", alterId: ") + QString::number(alterId) +
           QStringLiteral(", cipher: ") + cipher + QStringLiteral(", network: ") + network + QStringLiteral(", tls: ") +
           tls + QStringLiteral(", sni: ") + optionalToText(sni) + QStringLiteral(", path: ") + path +
           QStringLiteral(", host: ") + host + QStringLiteral(", serviceName: ") + serviceName + QStringLiteral(")");
}

} // namespace orbvane
