/*
 * Converts the server's reply about a device bound elsewhere to a record and back. fromJson picks
 * each key itself; toJson and toString share the field table, so the two sides must be kept in
 * step by hand.
 */
#include "core/network/recover_bound_result.h"

#include "core/models/json_fields.h"
#include "core/models/record_fields.h"

namespace orbvane {
namespace {

constexpr RecordFields kRecoverBoundResultFields{
    "RecoverBoundResult",
    field("has_email", &RecoverBoundResult::hasEmail).shownAs("hasEmail"),
    field("email_masked", &RecoverBoundResult::emailMasked).shownAs("emailMasked"),
    field("email_sent", &RecoverBoundResult::emailSent).shownAs("emailSent"),
};

} // namespace

RecoverBoundResult RecoverBoundResult::fromJson(const nlohmann::ordered_json& json)
{
    const JsonFields in(json, QStringLiteral("RecoverBoundResult"));
    RecoverBoundResult record;
    // Both flags turn true just for a JSON true, so another value from raw() never claims that a
    // message was sent.
    record.hasEmail = in.raw("has_email") == true;
    record.emailMasked = in.optionalText("email_masked");
    record.emailSent = in.raw("email_sent") == true;
    return record;
}

nlohmann::ordered_json RecoverBoundResult::toJson() const
{
    return recordToJson(kRecoverBoundResultFields, *this);
}

QString RecoverBoundResult::toString() const
{
    return recordToText(kRecoverBoundResultFields, *this);
}

} // namespace orbvane
