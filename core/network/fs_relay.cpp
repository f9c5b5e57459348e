/*
 * Reads one relay entry from JSON and writes it back as JSON or text through a shared field table.
 * fromJson tidies the text on the way in, so output may differ from the input by its outer spaces.
 */
#include "core/network/fs_relay.h"

#include "core/models/json_fields.h"
#include "core/models/record_fields.h"

namespace orbvane {
namespace {

constexpr RecordFields kFsRelayFields{
    "FsRelay",
    field("host", &FsRelay::host),
    field("region", &FsRelay::region),
    field("weight", &FsRelay::weight),
};

} // namespace

FsRelay FsRelay::fromJson(const nlohmann::ordered_json& json)
{
    const JsonFields in(json, QStringLiteral("FsRelay"));
    FsRelay record;
    // An absent host reads as empty; " a " becomes "a", so equality ignores padding.
    record.host = in.text("host", QString()).trimmed();
    record.region = in.text("region", QString()).trimmed();
    // The member's own default, 1, doubles as the fallback.
    record.weight = in.integer("weight", record.weight);
    return record;
}

nlohmann::ordered_json FsRelay::toJson() const
{
    return recordToJson(kFsRelayFields, *this);
}

QString FsRelay::toString() const
{
    return recordToText(kFsRelayFields, *this);
}

} // namespace orbvane
