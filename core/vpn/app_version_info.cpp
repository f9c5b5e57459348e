/*
 * Writes the version as JSON and as text from one field table, so a member left out of the table
 * is missing from both.
 */
#include "core/vpn/app_version_info.h"

#include "core/models/record_fields.h"

namespace orbvane {
namespace {

constexpr RecordFields kAppVersionInfoFields{
    "AppVersionInfo",
    field("code", &AppVersionInfo::code),
    field("name", &AppVersionInfo::name),
};

} // namespace

nlohmann::ordered_json AppVersionInfo::toJson() const
{
    return recordToJson(kAppVersionInfoFields, *this);
}

QString AppVersionInfo::toString() const
{
    return recordToText(kAppVersionInfoFields, *this);
}

} // namespace orbvane
