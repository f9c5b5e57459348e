#pragma once

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace orbvane {

// One item of a remote folder listing.
struct WebDavEntry {
    QString name;
    // Absolute URL of the item; a folder's ends with "/".
    QString href;
    bool isDir = false;
    std::optional<qint64> size;
    std::optional<QDateTime> modified;
    // 64 lower-case hex digits when the server sent a valid content hash.
    std::optional<QString> sha256;

    nlohmann::ordered_json toJson() const;
    QString toString() const;
    friend bool operator==(const WebDavEntry&, const WebDavEntry&) = default;
};

} // namespace orbvane
