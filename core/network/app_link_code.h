#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace orbvane {

// A QR link code shown on this device; the poll must present its secret.
struct AppLinkCode {
    QString code;
    QString secret;
    QString payload;
    qint64 expiresIn = 120;

    friend bool operator==(const AppLinkCode&, const AppLinkCode&) = default;

    // Reads the account server's object: keys it does not name are
    // ignored; a required key missing or any value of the wrong JSON type is
    // a JsonTypeError.
    static AppLinkCode fromJson(const nlohmann::ordered_json& json);
    // The server's keys, in the order above.
    nlohmann::ordered_json toJson() const;
    QString toString() const;
};

} // namespace orbvane
