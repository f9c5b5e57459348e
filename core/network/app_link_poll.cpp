/*
 * Converts a link's poll state between JSON and a record, with fromJson reading the keys, the
 * field table serving toJson and toString, and AppLoginResult decoding the nested sign-in.
 */
#include "core/network/app_link_poll.h"

#include "core/models/json_fields.h"
#include "core/models/record_fields.h"

namespace orbvane {
namespace {

constexpr RecordFields kAppLinkPollFields{
    "AppLinkPoll",
    field("status", &AppLinkPoll::status),
    field("device_name", &AppLinkPoll::deviceName).shownAs("deviceName"),
    field("login", &AppLinkPoll::login),
};

} // namespace

AppLinkPoll AppLinkPoll::fromJson(const nlohmann::ordered_json& json)
{
    const JsonFields in(json, QStringLiteral("AppLinkPoll"));
    AppLinkPoll record;
    record.status = in.text("status", record.status);
    record.deviceName = in.text("device_name", record.deviceName);
    // A login that is not an object, such as null, leaves the optional empty; an object must
    // decode completely.
    if (const auto& login = in.raw("login"); login.is_object())
        record.login = AppLoginResult::fromJson(login);
    return record;
}

nlohmann::ordered_json AppLinkPoll::toJson() const
{
    return recordToJson(kAppLinkPollFields, *this);
}

QString AppLinkPoll::toString() const
{
    return recordToText(kAppLinkPollFields, *this);
}

} // namespace orbvane
