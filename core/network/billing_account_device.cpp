/*
 * Converts one device entry of the account between JSON and a record, using the field table for
 * output and its own key by key reading for input.
 */
#include "core/network/billing_account_device.h"

#include "core/models/json_fields.h"
#include "core/models/record_fields.h"

namespace orbvane {
namespace {

constexpr RecordFields kBillingAccountDeviceFields{
    "BillingAccountDevice",
    field("device_id", &BillingAccountDevice::deviceId).shownAs("deviceId"),
    field("name", &BillingAccountDevice::name),
    field("ip", &BillingAccountDevice::ip),
    field("is_current", &BillingAccountDevice::isCurrent).shownAs("isCurrent"),
    field("status", &BillingAccountDevice::status),
};

} // namespace

BillingAccountDevice BillingAccountDevice::fromJson(const nlohmann::ordered_json& json)
{
    const JsonFields in(json, QStringLiteral("BillingAccountDevice"));
    BillingAccountDevice record;
    record.deviceId = in.requiredInt("device_id");
    // The name may be missing and then stays unset, while the id and ip may not; a missing status
    // keeps "active".
    record.name = in.optionalText("name");
    record.ip = in.requiredText("ip");
    record.isCurrent = in.boolean("is_current", false);
    record.status = in.text("status", record.status);
    // Since the value is not stored, toJson does not write it, and its output cannot be read back
    // by fromJson.
    in.requiredText("created_at"); // must be text, not kept
    return record;
}

nlohmann::ordered_json BillingAccountDevice::toJson() const
{
    return recordToJson(kBillingAccountDeviceFields, *this);
}

QString BillingAccountDevice::toString() const
{
    return recordToText(kBillingAccountDeviceFields, *this);
}

} // namespace orbvane
