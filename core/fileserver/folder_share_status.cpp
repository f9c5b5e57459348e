/*
 * Writes a share's relay status as JSON and as text from one field table, so a new member appears
 * in neither until it is listed there.
 */
#include "core/fileserver/folder_share_status.h"

#include "core/models/record_fields.h"

namespace orbvane {
namespace {

constexpr RecordFields kFolderShareStatusFields{
    "FolderShareStatus",
    field("connected", &FolderShareStatus::connected),
    field("relayHost", &FolderShareStatus::relayHost),
};

} // namespace

nlohmann::ordered_json FolderShareStatus::toJson() const
{
    return recordToJson(kFolderShareStatusFields, *this);
}

QString FolderShareStatus::toString() const
{
    return recordToText(kFolderShareStatusFields, *this);
}

} // namespace orbvane
