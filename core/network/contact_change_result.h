#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace orbvane {

// A confirmed change of the contact e-mail: whether it applied, the address
// now on record, and what the change still waits for.
struct ContactChangeResult {
    bool applied = false;
    std::optional<QString> contactEmail;
    std::optional<QString> waitingFor;

    friend bool operator==(const ContactChangeResult&, const ContactChangeResult&) = default;

    // Reads the account server's object: keys it does not name are
    // ignored; a required key missing or any value of the wrong JSON type is
    // a JsonTypeError.
    static ContactChangeResult fromJson(const nlohmann::ordered_json& json);
    // The server's keys, in the order above.
    nlohmann::ordered_json toJson() const;
    QString toString() const;
};

} // namespace orbvane
