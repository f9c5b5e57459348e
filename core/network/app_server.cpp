/*
 * Converts one managed server entry between JSON and a record; fromJson applies the defaults and
 * clean-up, while toJson and toString take the members as they are through the field table.
 */
#include "core/network/app_server.h"

#include "core/models/json_fields.h"
#include "core/models/record_fields.h"

namespace orbvane {
namespace {

constexpr RecordFields kAppServerFields{
    "AppServer",
    field("id", &AppServer::id),
    field("name", &AppServer::name),
    field("kind", &AppServer::kind),
    field("config", &AppServer::config),
    field("weight", &AppServer::weight),
    field("region", &AppServer::region),
    field("is_foreign", &AppServer::isForeign).shownAs("isForeign"),
    field("group", &AppServer::group),
    field("per_device", &AppServer::perDevice).shownAs("perDevice"),
    field("is_whitelist", &AppServer::isWhitelist).shownAs("isWhitelist"),
    field("is_proxy", &AppServer::isProxy).shownAs("isProxy"),
};

} // namespace

AppServer AppServer::fromJson(const nlohmann::ordered_json& json)
{
    const JsonFields in(json, QStringLiteral("AppServer"));
    AppServer record;
    // Without an id or a name the entry is rejected; other keys may be missing, which leaves kind
    // "config", weight 1 and the flags false.
    record.id = in.requiredInt("id");
    record.name = in.requiredText("name");
    record.kind = in.text("kind", record.kind);
    record.config = in.text("config", record.config);
    record.weight = in.integer("weight", record.weight);
    record.region = in.optionalText("region");
    record.isForeign = in.boolean("is_foreign", false);
    // Trimming makes " EU " and "EU" one group, and a name of blanks the same as no group at all.
    record.group = in.text("group", QString()).trimmed();
    record.perDevice = in.boolean("per_device", false);
    record.isWhitelist = in.boolean("is_whitelist", false);
    record.isProxy = in.boolean("is_proxy", false);
    return record;
}

nlohmann::ordered_json AppServer::toJson() const
{
    return recordToJson(kAppServerFields, *this);
}

QString AppServer::toString() const
{
    return recordToText(kAppServerFields, *this);
}

} // namespace orbvane
