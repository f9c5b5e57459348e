#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace orbvane {

// One entry of the account's Russian-app list: an application's package id.
struct RuApp {
    QString package;

    friend bool operator==(const RuApp&, const RuApp&) = default;

    // Reads the account server's object: keys it does not name are
    // ignored; a required key missing or any value of the wrong JSON type is
    // a JsonTypeError.
    static RuApp fromJson(const nlohmann::ordered_json& json);
    // The server's keys, in the order above.
    nlohmann::ordered_json toJson() const;
    QString toString() const;
};

} // namespace orbvane
