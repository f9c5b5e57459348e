#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace orbvane {

// The service's banner message.
struct SystemMessage {
    bool active = false;
    QString text;
    std::optional<qint64> id;

    friend bool operator==(const SystemMessage&, const SystemMessage&) = default;

    // Active, with a text that is not blank.
    bool show() const;

    // Reads the account server's object: keys it does not name are
    // ignored; a required key missing or any value of the wrong JSON type is
    // a JsonTypeError.
    static SystemMessage fromJson(const nlohmann::ordered_json& json);
    // The server's keys, in the order above.
    nlohmann::ordered_json toJson() const;
    QString toString() const;
};

} // namespace orbvane
