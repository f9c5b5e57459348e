#include "core/models/self_server_params.h"

#include "core/models/json_fields.h"
#include "core/util/json_qstring.h"

#include <QHashFunctions>

namespace orbvane {

bool SelfServerParams::isComplete() const
{
    return !uuid.isEmpty() && !privateKey.isEmpty() && !publicKey.isEmpty();
}

nlohmann::ordered_json SelfServerParams::toJson() const
{
    nlohmann::ordered_json json;
    json["uuid"] = uuid;
    json["privateKey"] = privateKey;
    json["publicKey"] = publicKey;
    json["shortId"] = shortId;
    json["port"] = port;
    json["decoy"] = decoy;
    json["name"] = name;
    json["allowLan"] = allowLan;
    json["lanSubnet"] = lanSubnet;
    return json;
}

SelfServerParams SelfServerParams::fromJson(const nlohmann::ordered_json& json)
{
    const JsonFields fields(json, QStringLiteral("SelfServerParams"));
    const SelfServerParams defaults;
    SelfServerParams params;
    params.uuid = fields.text("uuid", defaults.uuid);
    params.privateKey = fields.text("privateKey", defaults.privateKey);
    params.publicKey = fields.text("publicKey", defaults.publicKey);
    params.shortId = fields.text("shortId", defaults.shortId);
    params.port = fields.integer("port", defaults.port);
    params.decoy = fields.text("decoy", defaults.decoy);
    params.name = fields.text("name", defaults.name);
    params.allowLan = fields.boolean("allowLan", defaults.allowLan);
    params.lanSubnet = fields.text("lanSubnet", defaults.lanSubnet);
    return params;
}

QString SelfServerParams::toString() const
{
    return QStringLiteral("SelfServerParams(uuid: ") + uuid + QStringLiteral(", publicKey: ") + publicKey +
           QStringLiteral(", shortId: ") + shortId + QStringLiteral(", port: ") + QString::number(port) +
           QStringLiteral(", decoy: ") + decoy + QStringLiteral(", name: ") + name + QStringLiteral(", allowLan: ") +
           (allowLan ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(", lanSubnet: ") + lanSubnet +
           QStringLiteral(")");
}

size_t qHash(const SelfServerParams& params, size_t seed)
{
    return qHashMulti(seed, params.uuid, params.privateKey, params.publicKey, params.shortId, params.port, params.decoy,
                      params.name, params.allowLan, params.lanSubnet);
}

} // namespace orbvane
