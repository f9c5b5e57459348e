#include "core/models/hysteria2_server.h"

#include "core/models/json_fields.h"
#include "core/util/json_qstring.h"

namespace orbvane {

nlohmann::ordered_json Hysteria2Server::toJson() const
{
    nlohmann::ordered_json json;
    json["id"] = id;
    json["name"] = name;
    json["address"] = address;
    json["port"] = port;
    json["password"] = password;
    json["sni"] = optionalToJson(sni);
    json["insecure"] = insecure;
    json["obfs"] = obfs;
    json["obfsPassword"] = obfsPassword;
    json["upMbps"] = optionalToJson(upMbps);
    json["downMbps"] = optionalToJson(downMbps);
    json["runtimeType"] = kRuntimeType;
    return json;
}

Hysteria2Server Hysteria2Server::fromJson(const nlohmann::ordered_json& json)
{
    const JsonFields fields(json, QStringLiteral("Hysteria2Server"));
    Hysteria2Server server;
    server.id = fields.requiredText("id");
    server.name = fields.requiredText("name");
    server.address = fields.requiredText("address");
    server.port = int(fields.requiredInt("port"));
    server.password = fields.requiredText("password");
    server.sni = fields.optionalText("sni");
    server.insecure = fields.boolean("insecure", server.insecure);
    server.obfs = fields.text("obfs", server.obfs);
    server.obfsPassword = fields.text("obfsPassword", server.obfsPassword);
    server.upMbps = fields.optionalInt32("upMbps");
    server.downMbps = fields.optionalInt32("downMbps");
    return server;
}

QString Hysteria2Server::toString() const
{
    return QStringLiteral("Server.hysteria2(id: ") + id + QStringLiteral(", name: ") + name +
           QStringLiteral(", address: ") + address + QStringLiteral(", port: ") + QString::number(port) +
           QStringLiteral(", password: ") + password + QStringLiteral(", sni: ") + optionalToText(sni) +
           QStringLiteral(", insecure: ") + (insecure ? QStringLiteral("true") : QStringLiteral("false")) +
           QStringLiteral(", obfs: ") + obfs + QStringLiteral(", obfsPassword: ") + obfsPassword +
           QStringLiteral(", upMbps: ") + (upMbps ? QString::number(*upMbps) : QStringLiteral("null")) +
           QStringLiteral(", downMbps: ") + (downMbps ? QString::number(*downMbps) : QStringLiteral("null")) +
           QStringLiteral(")");
}

} // namespace orbvane
