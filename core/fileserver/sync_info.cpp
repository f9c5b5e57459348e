/*
 * Converts a sync outcome to JSON, to text and back from JSON through one shared field table, so a
 * field added to the struct is carried by these conversions only once it is listed there too.
 */
#include "core/fileserver/sync_info.h"

#include "core/models/record_fields.h"

namespace orbvane {
namespace {

constexpr RecordFields kSyncInfoFields{
    "SyncInfo",
    field("kind", &SyncInfo::kind),
    field("devices", &SyncInfo::devices),
    field("uploaded", &SyncInfo::uploaded),
    field("downloaded", &SyncInfo::downloaded),
    field("deleted", &SyncInfo::deleted),
    field("byIndex", &SyncInfo::byIndex),
    field("byWalk", &SyncInfo::byWalk),
    field("conflicts", &SyncInfo::conflicts),
    field("refused", &SyncInfo::refused),
    field("offline", &SyncInfo::offline),
    field("direct", &SyncInfo::direct),
    field("viaLan", &SyncInfo::viaLan),
    field("viaTunnel", &SyncInfo::viaTunnel),
    field("viaBridge", &SyncInfo::viaBridge),
    field("directPaused", &SyncInfo::directPaused),
    field("failed", &SyncInfo::failed),
};

} // namespace

// Every count stays at its default of 0, which suits an outcome that has nothing but its reason to
// report.
SyncInfo SyncInfo::of(SyncInfoKind kind)
{
    SyncInfo info;
    info.kind = kind;
    return info;
}

nlohmann::ordered_json SyncInfo::toJson() const
{
    return recordToJson(kSyncInfoFields, *this);
}

SyncInfo SyncInfo::fromJson(const nlohmann::ordered_json& json)
{
    return recordFromJson(kSyncInfoFields, json);
}

QString SyncInfo::toString() const
{
    return recordToText(kSyncInfoFields, *this);
}

} // namespace orbvane
