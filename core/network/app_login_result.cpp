/*
 * Converts a completed sign-in between JSON and a record, leaving the device part to BillingDevice
 * and using the field table for both kinds of output.
 */
#include "core/network/app_login_result.h"

#include "core/models/json_fields.h"
#include "core/models/record_fields.h"

namespace orbvane {
namespace {

// The two tokens carry keptOutOfText so that toString does not show them; another credential would
// need the same mark.
constexpr RecordFields kAppLoginResultFields{
    "AppLoginResult",
    field("device", &AppLoginResult::device),
    field("account_email", &AppLoginResult::accountEmail).shownAs("accountEmail"),
    field("access_token", &AppLoginResult::accessToken).shownAs("accessToken").keptOutOfText(),
    field("refresh_token", &AppLoginResult::refreshToken).shownAs("refreshToken").keptOutOfText(),
};

} // namespace

AppLoginResult AppLoginResult::fromJson(const nlohmann::ordered_json& json)
{
    const JsonFields in(json, QStringLiteral("AppLoginResult"));
    AppLoginResult record;
    record.device = BillingDevice::fromJson(in.raw("device"));
    // No fallbacks here: an answer missing one of these texts throws instead of giving a
    // half-filled sign-in.
    record.accountEmail = in.requiredText("account_email");
    record.accessToken = in.requiredText("access_token");
    record.refreshToken = in.requiredText("refresh_token");
    return record;
}

nlohmann::ordered_json AppLoginResult::toJson() const
{
    return recordToJson(kAppLoginResultFields, *this);
}

QString AppLoginResult::toString() const
{
    return recordToText(kAppLoginResultFields, *this);
}

} // namespace orbvane
