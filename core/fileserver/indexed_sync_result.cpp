/*
 * Turns the tally of a sync pass into ordered JSON by way of a table that pairs each key with a
 * member; toJson names no member itself, so a new one needs a row there.
 */
#include "core/fileserver/indexed_sync_result.h"

#include "core/models/record_fields.h"

namespace orbvane {
namespace {

constexpr RecordFields kIndexedSyncResultFields{
    "IndexedSyncResult",
    field("uploaded", &IndexedSyncResult::uploaded),
    field("downloaded", &IndexedSyncResult::downloaded),
    field("deleted", &IndexedSyncResult::deleted),
    field("conflicts", &IndexedSyncResult::conflicts),
    field("failed", &IndexedSyncResult::failed),
    field("failuresPerDevice", &IndexedSyncResult::failuresPerDevice),
    field("failureLines", &IndexedSyncResult::failureLines),
};

} // namespace

nlohmann::ordered_json IndexedSyncResult::toJson() const
{
    return recordToJson(kIndexedSyncResultFields, *this);
}

} // namespace orbvane
