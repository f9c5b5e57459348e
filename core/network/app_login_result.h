#pragma once

#include "core/network/billing_device.h"

#include <QString>

#include <nlohmann/json.hpp>

namespace orbvane {

// A completed sign-in: the device record and the account's tokens, which the
// caller keeps (this client never sends them).
struct AppLoginResult {
    BillingDevice device;
    QString accountEmail;
    QString accessToken;
    QString refreshToken;

    friend bool operator==(const AppLoginResult&, const AppLoginResult&) = default;

    // Reads the account server's object: keys it does not name are
    // ignored; a required key missing or any value of the wrong JSON type is
    // a JsonTypeError.
    static AppLoginResult fromJson(const nlohmann::ordered_json& json);
    // The server's keys, in the order above.
    nlohmann::ordered_json toJson() const;
    QString toString() const;
};

} // namespace orbvane
