#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace orbvane {

// What one indexed sync pass did.
struct IndexedSyncResult {
    // A pass only pulls; the peers fetch this device's changes themselves.
    int uploaded = 0;
    int downloaded = 0;
    int deleted = 0;
    int conflicts = 0;
    int failed = 0;
    QMap<QString, int> failuresPerDevice;
    // "path: error", at most 50.
    QStringList failureLines;

    nlohmann::ordered_json toJson() const;
    friend bool operator==(const IndexedSyncResult&, const IndexedSyncResult&) = default;
};

} // namespace orbvane
