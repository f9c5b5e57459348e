#include "core/models/trojan_server.h"

#include "core/models/json_fields.h"
#include "core/util/json_qstring.h"

namespace orbvane {

nlohmann::ordered_json TrojanServer::toJson() const
{
    nlohmann::ordered_json json;
    json["id"] = id;
    json["name"] = name;
    json["address"] = address;
    json["port"] = port;
    json["password"] = password;
    json["network"] = network;
    json["security"] = security;
    json["sni"] = optionalToJson(sni);
    json["fingerprint"] = optionalToJson(fingerprint);
    json["path"] = path;
    json["host"] = host;
    json["serviceName"] = serviceName;
    json["runtimeType"] = kRuntimeType;
    return json;
}

TrojanServer TrojanServer::fromJson(const nlohmann::ordered_json& json)
{
    const JsonFields fields(json, QStringLiteral("TrojanServer"));
    TrojanServer server;
    server.id = fields.requiredText("id");
    server.name = fields.requiredText("name");
    server.address = fields.requiredText("address");
    server.port = int(fields.requiredInt("port"));
    server.password = fields.requiredText("password");
    server.network = fields.text("network", server.network);
    server.security = fields.text("security", server.security);
    server.sni = fields.optionalText("sni");
    server.fingerprint = fields.optionalText("fingerprint");
    server.path = fields.text("path", server.path);
    server.host = fields.text("host", server.host);
    server.serviceName = fields.text("serviceName", server.serviceName);
    return server;
}

QString TrojanServer::toString() const
{
    return QStringLiteral("Server.trojan(id: ") + id + QStringLiteral(", name: ") + name +
           QStringLiteral(", address: ") + address + QStringLiteral(", port: ") + QString::number(port) +
           QStringLiteral(", password: ") + password + QStringLiteral(", network: ") + network +
           QStringLiteral(", security: ") + security + QStringLiteral(", sni: ") + optionalToText(sni) +
           QStringLiteral(", fingerprint: ") + optionalToText(fingerprint) + QStringLiteral(", path: ") + path +
           QStringLiteral(", host: ") + host + QStringLiteral(", serviceName: ") + serviceName + QStringLiteral(")");
}

} // namespace orbvane
