/*
 * Reads an account's e-mail and its two tokens from the server's object and gives them back as
 * JSON or text. The e-mail and both tokens are required, so a reply lacking one of them yields an
 * error and no half-filled record.
 */
#include "core/network/link_identity_result.h"

#include "core/models/json_fields.h"
#include "core/models/record_fields.h"

namespace orbvane {
namespace {

// Both tokens carry keptOutOfText so that toString does not print them; a further secret field
// needs the same mark.
constexpr RecordFields kLinkIdentityResultFields{
    "LinkIdentityResult",
    field("account_email", &LinkIdentityResult::accountEmail).shownAs("accountEmail"),
    field("access_token", &LinkIdentityResult::accessToken).shownAs("accessToken").keptOutOfText(),
    field("refresh_token", &LinkIdentityResult::refreshToken).shownAs("refreshToken").keptOutOfText(),
};

} // namespace

LinkIdentityResult LinkIdentityResult::fromJson(const nlohmann::ordered_json& json)
{
    const JsonFields in(json, QStringLiteral("LinkIdentityResult"));
    LinkIdentityResult record;
    record.accountEmail = in.requiredText("account_email");
    record.accessToken = in.requiredText("access_token");
    record.refreshToken = in.requiredText("refresh_token");
    in.optionalText("display_name"); // must be text when present, not kept
    return record;
}

nlohmann::ordered_json LinkIdentityResult::toJson() const
{
    return recordToJson(kLinkIdentityResultFields, *this);
}

QString LinkIdentityResult::toString() const
{
    return recordToText(kLinkIdentityResultFields, *this);
}

} // namespace orbvane
