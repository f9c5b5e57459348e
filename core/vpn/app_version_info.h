#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace orbvane {

// The runner's bundle version.
struct AppVersionInfo {
    qint64 code = 0;
    QString name;

    friend bool operator==(const AppVersionInfo&, const AppVersionInfo&) = default;

    // Keys "code", "name".
    nlohmann::ordered_json toJson() const;
    QString toString() const;
};

} // namespace orbvane
