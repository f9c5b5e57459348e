/*
 * Converts a routing rule to JSON, text and a hash, and back from JSON, through one field table.
 */
#include "core/models/app_route_rule.h"

#include "core/models/record_fields.h"

namespace orbvane {

namespace {

// The first three fields must be present, or fromJson() throws; serverId may be missing. A new
// member has to be listed here to be stored, printed and hashed.
constexpr RecordFields kAppRouteRuleFields{
    "AppRouteRule",
    requiredField("packageName", &AppRouteRule::packageName),
    requiredField("uid", &AppRouteRule::uid),
    requiredField("target", &AppRouteRule::target),
    field("serverId", &AppRouteRule::serverId),
};

} // namespace

nlohmann::ordered_json AppRouteRule::toJson() const
{
    return recordToJson(kAppRouteRuleFields, *this);
}

AppRouteRule AppRouteRule::fromJson(const nlohmann::ordered_json& json)
{
    return recordFromJson(kAppRouteRuleFields, json);
}

QString AppRouteRule::toString() const
{
    return recordToText(kAppRouteRuleFields, *this);
}

size_t qHash(const AppRouteRule& rule, size_t seed)
{
    return recordHash(kAppRouteRuleFields, rule, seed);
}

} // namespace orbvane
