#pragma once

#include "core/network/billing_account_device.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace orbvane {

// The account record.
struct BillingAccount {
    QString email;
    std::optional<QString> contactEmail;
    bool hasPassword = false;
    bool isAdmin = false;
    std::optional<QString> fsDavSecret;
    std::optional<QString> uiLocale;
    std::optional<QString> preferredFsRelay;
    QList<BillingAccountDevice> devices;

    friend bool operator==(const BillingAccount&, const BillingAccount&) = default;

    // Reads the account server's object: keys it does not name are
    // ignored; a required key missing or any value of the wrong JSON type is
    // a JsonTypeError.
    static BillingAccount fromJson(const nlohmann::ordered_json& json);
    // The server's keys, in the order above.
    nlohmann::ordered_json toJson() const;
    QString toString() const;
};

} // namespace orbvane
