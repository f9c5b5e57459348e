#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace orbvane {

// This device as the account server knows it; `config` is its WireGuard
// configuration file text.
struct BillingDevice {
    qint64 deviceId = 0;
    QString status = QStringLiteral("active");
    std::optional<QString> config;

    friend bool operator==(const BillingDevice&, const BillingDevice&) = default;

    // Reads the account server's object: keys it does not name are
    // ignored; a required key missing or any value of the wrong JSON type is
    // a JsonTypeError.
    static BillingDevice fromJson(const nlohmann::ordered_json& json);
    // The server's keys, in the order above.
    nlohmann::ordered_json toJson() const;
    QString toString() const;
};

} // namespace orbvane
