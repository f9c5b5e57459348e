/*
 * Converts the account record, with its devices, between JSON and a struct. fromJson reads and
 * checks the keys and hands each device to BillingAccountDevice; toJson and toString rely on the
 * field table, which has to name the same keys.
 */
#include "core/network/billing_account.h"

#include "core/models/json_conversion_error.h"
#include "core/models/json_fields.h"
#include "core/models/record_fields.h"

namespace orbvane {
namespace {

constexpr RecordFields kBillingAccountFields{
    "BillingAccount",
    field("email", &BillingAccount::email),
    field("contact_email", &BillingAccount::contactEmail).shownAs("contactEmail"),
    field("has_password", &BillingAccount::hasPassword).shownAs("hasPassword"),
    field("is_admin", &BillingAccount::isAdmin).shownAs("isAdmin"),
    field("fs_dav_secret", &BillingAccount::fsDavSecret).shownAs("fsDavSecret").keptOutOfText(),
    field("ui_locale", &BillingAccount::uiLocale).shownAs("uiLocale"),
    field("preferred_fs_relay", &BillingAccount::preferredFsRelay).shownAs("preferredFsRelay"),
    field("devices", &BillingAccount::devices),
};

// Turns the null that optionalList can return into an error naming the key, so the loop in
// fromJson has a list to walk. The list is returned by reference, without a copy.
const nlohmann::ordered_json& requiredList(const JsonFields& in, const char* key)
{
    const auto* list = in.optionalList(key);
    if (!list)
        throw JsonTypeError(QStringLiteral("BillingAccount: \"%1\" must be a list").arg(QLatin1String(key)));
    return *list;
}

} // namespace

BillingAccount BillingAccount::fromJson(const nlohmann::ordered_json& json)
{
    const JsonFields in(json, QStringLiteral("BillingAccount"));
    BillingAccount record;
    record.email = in.requiredText("email");
    // The optional texts have no fallback, which keeps "not given" apart from an empty string.
    record.contactEmail = in.optionalText("contact_email");
    record.hasPassword = in.boolean("has_password", false);
    record.isAdmin = in.boolean("is_admin", false);
    record.fsDavSecret = in.optionalText("fs_dav_secret");
    record.uiLocale = in.optionalText("ui_locale");
    record.preferredFsRelay = in.optionalText("preferred_fs_relay");
    // An empty list is accepted, but one device that fails to decode fails the whole account.
    for (const auto& element : requiredList(in, "devices"))
        record.devices.append(BillingAccountDevice::fromJson(element));
    in.optionalText("display_name"); // must be text when present, not kept
    return record;
}

nlohmann::ordered_json BillingAccount::toJson() const
{
    return recordToJson(kBillingAccountFields, *this);
}

QString BillingAccount::toString() const
{
    return recordToText(kBillingAccountFields, *this);
}

} // namespace orbvane
