/*
 * Converts the description of a scanned code between JSON and a record; fromJson names its keys
 * itself while toJson and toString share the field table, so a renamed key has to change in both.
 */
#include "core/network/app_link_info.h"

#include "core/models/json_fields.h"
#include "core/models/record_fields.h"

namespace orbvane {
namespace {

constexpr RecordFields kAppLinkInfoFields{
    "AppLinkInfo",
    field("kind", &AppLinkInfo::kind),
    field("status", &AppLinkInfo::status),
    field("device_name", &AppLinkInfo::deviceName).shownAs("deviceName"),
    field("platform", &AppLinkInfo::platform),
    field("ip", &AppLinkInfo::ip),
};

} // namespace

AppLinkInfo AppLinkInfo::fromJson(const nlohmann::ordered_json& json)
{
    const JsonFields in(json, QStringLiteral("AppLinkInfo"));
    AppLinkInfo record;
    // Each fallback is the member's initial empty string, so a key the server leaves out reads as
    // empty text.
    record.kind = in.text("kind", record.kind);
    record.status = in.text("status", record.status);
    record.deviceName = in.text("device_name", record.deviceName);
    record.platform = in.text("platform", record.platform);
    record.ip = in.text("ip", record.ip);
    in.optionalText("app_version"); // must be text when present, not kept
    return record;
}

nlohmann::ordered_json AppLinkInfo::toJson() const
{
    return recordToJson(kAppLinkInfoFields, *this);
}

QString AppLinkInfo::toString() const
{
    return recordToText(kAppLinkInfoFields, *this);
}

} // namespace orbvane
