/*
 * Serialises a sync pass's outcome to JSON by handing recordToJson a table that pairs key names
 * with members.
 */
#include "core/fileserver/sync_result.h"

#include "core/models/record_fields.h"

namespace orbvane {
namespace {

// A member added to SyncResult stays out of the JSON until listed here.
constexpr RecordFields kSyncResultFields{
    "SyncResult",
    field("ok", &SyncResult::ok),
    field("forbidden", &SyncResult::forbidden),
    field("uploaded", &SyncResult::uploaded),
    field("downloaded", &SyncResult::downloaded),
    field("deleted", &SyncResult::deleted),
    field("manifest", &SyncResult::manifest),
};

} // namespace

nlohmann::ordered_json SyncResult::toJson() const
{
    return recordToJson(kSyncResultFields, *this);
}

} // namespace orbvane
