#include "core/models/shadowsocks_server.h"

#include "core/models/json_fields.h"
#include "core/util/json_qstring.h"

namespace orbvane {

nlohmann::ordered_json ShadowsocksServer::toJson() const
{
    nlohmann::ordered_json json;
    json["id"] = id;
    json["name"] = name;
    json["address"] = address;
    json["port"] = port;
    json["method"] = method;
    json["password"] = password;
    json["runtimeType"] = kRuntimeType;
    return json;
}

ShadowsocksServer ShadowsocksServer::fromJson(const nlohmann::ordered_json& json)
{
    const JsonFields fields(json, QStringLiteral("ShadowsocksServer"));
    ShadowsocksServer server;
    server.id = fields.requiredText("id");
    server.name = fields.requiredText("name");
    server.address = fields.requiredText("address");
    server.port = int(fields.requiredInt("port"));
    server.method = fields.requiredText("method");
    server.password = fields.requiredText("password");
    return server;
}

QString ShadowsocksServer::toString() const
{
    return QStringLiteral("Server.shadowsocks(id: ") + id + QStringLiteral(", name: ") + name +
           QStringLiteral(", address: ") + address + QStringLiteral(", port: ") + QString::number(port) +
           QStringLiteral(", method: ") + method + QStringLiteral(", password: ") + password + QStringLiteral(")");
}

} // namespace orbvane
