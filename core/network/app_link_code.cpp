/*
 * Converts a link code between the server's JSON and a record: fromJson reads its keys one by one,
 * toJson and toString work from the field table, so a new member needs an entry in both places.
 */
#include "core/network/app_link_code.h"

#include "core/models/json_fields.h"
#include "core/models/record_fields.h"

namespace orbvane {
namespace {

constexpr RecordFields kAppLinkCodeFields{
    "AppLinkCode",
    field("code", &AppLinkCode::code),
    field("secret", &AppLinkCode::secret).keptOutOfText(),
    field("payload", &AppLinkCode::payload),
    field("expires_in", &AppLinkCode::expiresIn).shownAs("expiresIn"),
};

} // namespace

AppLinkCode AppLinkCode::fromJson(const nlohmann::ordered_json& json)
{
    const JsonFields in(json, QStringLiteral("AppLinkCode"));
    AppLinkCode record;
    // The record's initial values are the fallbacks, so an answer without "expires_in" keeps 120.
    record.code = in.text("code", record.code);
    record.secret = in.text("secret", record.secret);
    record.payload = in.text("payload", record.payload);
    record.expiresIn = in.integer("expires_in", record.expiresIn);
    return record;
}

nlohmann::ordered_json AppLinkCode::toJson() const
{
    return recordToJson(kAppLinkCodeFields, *this);
}

QString AppLinkCode::toString() const
{
    return recordToText(kAppLinkCodeFields, *this);
}

} // namespace orbvane
