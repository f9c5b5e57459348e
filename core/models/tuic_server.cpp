#include "core/models/tuic_server.h"

#include "core/models/json_fields.h"
#include "core/util/json_qstring.h"

namespace orbvane {

nlohmann::ordered_json TuicServer::toJson() const
{
    nlohmann::ordered_json json;
    json["id"] = id;
    json["name"] = name;
    json["address"] = address;
    json["port"] = port;
    json["uuid"] = uuid;
    json["password"] = password;
    json["sni"] = optionalToJson(sni);
    json["congestionControl"] = congestionControl;
    json["insecure"] = insecure;
    json["alpn"] = alpn;
    json["runtimeType"] = kRuntimeType;
    return json;
}

TuicServer TuicServer::fromJson(const nlohmann::ordered_json& json)
{
    const JsonFields fields(json, QStringLiteral("TuicServer"));
    TuicServer server;
    server.id = fields.requiredText("id");
    server.name = fields.requiredText("name");
    server.address = fields.requiredText("address");
    server.port = int(fields.requiredInt("port"));
    server.uuid = fields.requiredText("uuid");
    server.password = fields.requiredText("password");
    server.sni = fields.optionalText("sni");
    server.congestionControl = fields.text("congestionControl", server.congestionControl);
    server.insecure = fields.boolean("insecure", server.insecure);
    server.alpn = fields.text("alpn", server.alpn);
    return server;
}

QString TuicServer::toString() const
{
    return QStringLiteral("Server.tuic(id: ") + id + QStringLiteral(", name: ") + name + QStringLiteral(", address: ") +
           address + QStringLiteral(", port: ") + QString::number(port) + QStringLiteral(", uuid: ") + uuid +
           QStringLiteral(", password: ") + password + QStringLiteral(", sni: ") + optionalToText(sni) +
           QStringLiteral(", congestionControl: ") + congestionControl + QStringLiteral(", insecure: ") +
           (insecure ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(", alpn: ") + alpn +
           QStringLiteral(")");
}

} // namespace orbvane
