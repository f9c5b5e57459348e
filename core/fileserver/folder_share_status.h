#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace orbvane {

// How a folder share's relay agent is doing.
struct FolderShareStatus {
    bool connected = false;
    QString relayHost; // "" when unknown

    friend bool operator==(const FolderShareStatus&, const FolderShareStatus&) = default;

    nlohmann::ordered_json toJson() const;
    QString toString() const;
};

} // namespace orbvane
