#include "core/network/billing_device.h"

#include "core/models/json_fields.h"
#include "core/models/record_fields.h"

namespace orbvane {
namespace {

constexpr RecordFields kBillingDeviceFields{
    "BillingDevice",
    field("device_id", &BillingDevice::deviceId).shownAs("deviceId"),
    field("status", &BillingDevice::status),
    field("config", &BillingDevice::config).keptOutOfText(),
};

} // namespace

BillingDevice BillingDevice::fromJson(const nlohmann::ordered_json& json)
{
    const JsonFields in(json, QStringLiteral("BillingDevice"));
    BillingDevice record;
    record.deviceId = in.requiredInt("device_id");
    record.status = in.text("status", record.status);
    record.config = in.optionalText("config");
    in.requiredText("client_id");     // must be text, not kept
    in.requiredText("ip");            // must be text, not kept
    in.requiredText("public_key");    // must be text, not kept
    in.optionalText("account_email"); // must be text when present, not kept
    return record;
}

nlohmann::ordered_json BillingDevice::toJson() const
{
    return recordToJson(kBillingDeviceFields, *this);
}

QString BillingDevice::toString() const
{
    return recordToText(kBillingDeviceFields, *this);
}

} // namespace orbvane
