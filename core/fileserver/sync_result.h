#pragma once

#include <QSet>
#include <QString>

#include <nlohmann/json.hpp>

namespace orbvane {

// What one manifest sync pass with one peer did.
struct SyncResult {
    // Relative paths in sync after the pass; the previous manifest when the
    // pass did not run.
    QSet<QString> manifest;
    bool ok = false;
    // The peer refused with 403.
    bool forbidden = false;
    int uploaded = 0;
    int downloaded = 0;
    int deleted = 0;

    nlohmann::ordered_json toJson() const;
    friend bool operator==(const SyncResult&, const SyncResult&) = default;
};

} // namespace orbvane
