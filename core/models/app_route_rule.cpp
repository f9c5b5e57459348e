#include "core/models/app_route_rule.h"

#include "core/models/json_fields.h"
#include "core/util/json_qstring.h"

#include <QHashFunctions>

namespace orbvane {

nlohmann::ordered_json AppRouteRule::toJson() const
{
    nlohmann::ordered_json json;
    json["packageName"] = packageName;
    json["uid"] = uid;
    json["target"] = routeTargetToJson(target);
    json["serverId"] = optionalToJson(serverId);
    return json;
}

AppRouteRule AppRouteRule::fromJson(const nlohmann::ordered_json& json)
{
    const JsonFields fields(json, QStringLiteral("AppRouteRule"));
    AppRouteRule rule;
    rule.packageName = fields.requiredText("packageName");
    rule.uid = fields.requiredInt("uid");
    rule.target = routeTargetFromJson(fields.raw("target"));
    rule.serverId = fields.optionalText("serverId");
    return rule;
}

QString AppRouteRule::toString() const
{
    return QStringLiteral("AppRouteRule(packageName: %1, uid: %2, target: %3, serverId: %4)")
        .arg(packageName, QString::number(uid), orbvane::toString(target), optionalToText(serverId));
}

size_t qHash(const AppRouteRule& rule, size_t seed)
{
    return qHashMulti(seed, rule.packageName, rule.uid, int(rule.target), rule.serverId.has_value(),
                      rule.serverId.value_or(QString()));
}

} // namespace orbvane
