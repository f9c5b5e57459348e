#pragma once

#include "core/network/app_login_result.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace orbvane {

// The state of a QR link: its status ("pending" until something happens),
// the other device's name and, once it signed this device in, the sign-in.
struct AppLinkPoll {
    QString status = QStringLiteral("pending");
    QString deviceName;
    std::optional<AppLoginResult> login;

    friend bool operator==(const AppLinkPoll&, const AppLinkPoll&) = default;

    // Reads the account server's object: keys it does not name are
    // ignored; a required key missing or any value of the wrong JSON type is
    // a JsonTypeError.
    static AppLinkPoll fromJson(const nlohmann::ordered_json& json);
    // The server's keys, in the order above.
    nlohmann::ordered_json toJson() const;
    QString toString() const;
};

} // namespace orbvane
