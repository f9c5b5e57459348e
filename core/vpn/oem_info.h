#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace orbvane {

// What a phone maker's system does to background apps; a desktop runner
// reports nothing, so it stays at its defaults.
struct OemInfo {
    bool aggressive = false;
    bool isMiui = false;
    QString manufacturer;

    friend bool operator==(const OemInfo&, const OemInfo&) = default;

    // Keys "aggressive", "isMiui", "manufacturer".
    nlohmann::ordered_json toJson() const;
    QString toString() const;
};

} // namespace orbvane
