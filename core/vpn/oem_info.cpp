/*
 * Writes an OemInfo as JSON or text from one shared field table; a new member needs an entry there
 * to appear in either.
 */
#include "core/vpn/oem_info.h"

#include "core/models/record_fields.h"

namespace orbvane {
namespace {

constexpr RecordFields kOemInfoFields{
    "OemInfo",
    field("aggressive", &OemInfo::aggressive),
    field("isMiui", &OemInfo::isMiui),
    field("manufacturer", &OemInfo::manufacturer),
};

} // namespace

nlohmann::ordered_json OemInfo::toJson() const
{
    return recordToJson(kOemInfoFields, *this);
}

QString OemInfo::toString() const
{
    return recordToText(kOemInfoFields, *this);
}

} // namespace orbvane
