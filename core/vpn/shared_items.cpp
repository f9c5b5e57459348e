/*
 * Renders shared items as JSON and as text from one field table, so a field added to the struct
 * must be listed there too to appear in either.
 */
#include "core/vpn/shared_items.h"

#include "core/models/record_fields.h"

namespace orbvane {
namespace {

constexpr RecordFields kSharedItemsFields{
    "SharedItems",
    field("chooseFolder", &SharedItems::chooseFolder),
    field("files", &SharedItems::files),
    field("text", &SharedItems::text),
};

} // namespace

nlohmann::ordered_json SharedItems::toJson() const
{
    return recordToJson(kSharedItemsFields, *this);
}

QString SharedItems::toString() const
{
    return recordToText(kSharedItemsFields, *this);
}

} // namespace orbvane
