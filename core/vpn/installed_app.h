#pragma once

#include <QString>
#include <QVariantMap>

#include <nlohmann/json.hpp>

namespace orbvane {

// An application the runner reports: a running one (uid is its process id)
// or one picked from disk (uid 0).
struct InstalledApp {
    QString packageName; // the bundle identifier
    QString appName;
    qint64 uid = 0;

    friend bool operator==(const InstalledApp&, const InstalledApp&) = default;

    // Reads "packageName" and "appName" (text) and "uid" (integer), all
    // required; "isSystem" must be a flag or absent and is not kept. Throws
    // PlatformReplyError otherwise.
    static InstalledApp fromMap(const QVariantMap& map);

    // Keys "packageName", "appName", "uid".
    nlohmann::ordered_json toJson() const;
    QString toString() const;
};

size_t qHash(const InstalledApp& app, size_t seed = 0);

} // namespace orbvane
