#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace orbvane {

// What the server did to hand a device bound to another account back: whether
// that account has an e-mail (shown masked) and whether a message went out.
struct RecoverBoundResult {
    bool hasEmail = false;
    std::optional<QString> emailMasked;
    bool emailSent = false;

    friend bool operator==(const RecoverBoundResult&, const RecoverBoundResult&) = default;

    // Reads the account server's object: keys it does not name are
    // ignored; a required key missing or any value of the wrong JSON type is
    // a JsonTypeError.
    static RecoverBoundResult fromJson(const nlohmann::ordered_json& json);
    // The server's keys, in the order above.
    nlohmann::ordered_json toJson() const;
    QString toString() const;
};

} // namespace orbvane
