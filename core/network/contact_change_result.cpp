/*
 * Turns the server's reply to a contact e-mail change into a record, and the record back into JSON
 * or text. Both outputs run off one field table, while fromJson reads its keys by hand, so a new
 * field goes into both places.
 */
#include "core/network/contact_change_result.h"

#include "core/models/json_fields.h"
#include "core/models/record_fields.h"

namespace orbvane {
namespace {

// The order of entries is the key order of toJson.
constexpr RecordFields kContactChangeResultFields{
    "ContactChangeResult",
    field("applied", &ContactChangeResult::applied),
    field("contact_email", &ContactChangeResult::contactEmail).shownAs("contactEmail"),
    field("waiting_for", &ContactChangeResult::waitingFor).shownAs("waitingFor"),
};

} // namespace

ContactChangeResult ContactChangeResult::fromJson(const nlohmann::ordered_json& json)
{
    const JsonFields in(json, QStringLiteral("ContactChangeResult"));
    ContactChangeResult record;
    // Holds just for a JSON true; any other value raw() hands back leaves the flag false.
    record.applied = in.raw("applied") == true;
    record.contactEmail = in.optionalText("contact_email");
    record.waitingFor = in.optionalText("waiting_for");
    return record;
}

nlohmann::ordered_json ContactChangeResult::toJson() const
{
    return recordToJson(kContactChangeResultFields, *this);
}

QString ContactChangeResult::toString() const
{
    return recordToText(kContactChangeResultFields, *this);
}

} // namespace orbvane
