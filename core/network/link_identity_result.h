#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace orbvane {

// An account created or joined, with its tokens.
struct LinkIdentityResult {
    QString accountEmail;
    QString accessToken;
    QString refreshToken;

    friend bool operator==(const LinkIdentityResult&, const LinkIdentityResult&) = default;

    // Reads the account server's object: keys it does not name are
    // ignored; a required key missing or any value of the wrong JSON type is
    // a JsonTypeError.
    static LinkIdentityResult fromJson(const nlohmann::ordered_json& json);
    // The server's keys, in the order above.
    nlohmann::ordered_json toJson() const;
    QString toString() const;
};

} // namespace orbvane
