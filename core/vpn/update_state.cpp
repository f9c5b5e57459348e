/*
 * Turns the updater's progress into ordered JSON and into text through one shared field table, so
 * a row added there shows up in both.
 */
#include "core/vpn/update_state.h"

#include "core/models/record_fields.h"

namespace orbvane {
namespace {

constexpr RecordFields kUpdateStateFields{
    "UpdateState",
    field("pct", &UpdateState::pct),
    field("status", &UpdateState::status),
};

} // namespace

nlohmann::ordered_json UpdateState::toJson() const
{
    return recordToJson(kUpdateStateFields, *this);
}

QString UpdateState::toString() const
{
    return recordToText(kUpdateStateFields, *this);
}

} // namespace orbvane
