#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace orbvane {

// What a scanned link code stands for.
struct AppLinkInfo {
    QString kind;
    QString status;
    QString deviceName;
    QString platform;
    QString ip;

    friend bool operator==(const AppLinkInfo&, const AppLinkInfo&) = default;

    // Reads the account server's object: keys it does not name are
    // ignored; a required key missing or any value of the wrong JSON type is
    // a JsonTypeError.
    static AppLinkInfo fromJson(const nlohmann::ordered_json& json);
    // The server's keys, in the order above.
    nlohmann::ordered_json toJson() const;
    QString toString() const;
};

} // namespace orbvane
