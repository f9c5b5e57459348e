#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace orbvane {

// One device of the account, as the account record lists it.
struct BillingAccountDevice {
    qint64 deviceId = 0;
    std::optional<QString> name;
    QString ip;
    bool isCurrent = false;
    QString status = QStringLiteral("active");

    friend bool operator==(const BillingAccountDevice&, const BillingAccountDevice&) = default;

    // Reads the account server's object: keys it does not name are
    // ignored; a required key missing or any value of the wrong JSON type is
    // a JsonTypeError.
    static BillingAccountDevice fromJson(const nlohmann::ordered_json& json);
    // The server's keys, in the order above.
    nlohmann::ordered_json toJson() const;
    QString toString() const;
};

} // namespace orbvane
