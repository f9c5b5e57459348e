#include "core/models/route_target.h"

#include "core/models/json_fields.h"
#include "core/util/json_qstring.h"

namespace orbvane {

namespace {
const QStringList& names()
{
    static const QStringList list{QStringLiteral("server"), QStringLiteral("direct"), QStringLiteral("block"),
                                  QStringLiteral("useDefault")};
    return list;
}
} // namespace

QString routeTargetName(RouteTarget target)
{
    return names().at(int(target));
}

QString toString(RouteTarget target)
{
    return QStringLiteral("RouteTarget.") + routeTargetName(target);
}

nlohmann::ordered_json routeTargetToJson(RouteTarget target)
{
    return routeTargetName(target);
}

RouteTarget routeTargetFromJson(const nlohmann::ordered_json& value)
{
    return RouteTarget(enumIndexFromJson(value, names()));
}

} // namespace orbvane
