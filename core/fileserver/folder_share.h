#pragma once

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

namespace orbvane {

// A link that opens one folder of a slot's root (or the whole root) through
// the relays under a token of its own.
struct FolderShare {
    QString id;      // 10 random characters; the share's key
    QString name;    // the folder's last path component
    QString subpath; // relative to the root, "/"-joined; "" = the root
    QString token;   // 16 random characters; the share's address at the relay
    bool enabled = false;
    bool readOnly = true;

    friend bool operator==(const FolderShare&, const FolderShare&) = default;

    // Keys "id", "name", "subpath", "token", "enabled", "readOnly".
    nlohmann::ordered_json toJson() const;
    // Missing texts read as ""; "enabled" only a stored true, "readOnly"
    // anything but a stored false.
    static FolderShare fromJson(const nlohmann::ordered_json& json);
    QString toString() const;

    // The stored list: a JSON array; anything else, elements that are not
    // objects and shares without id or token read as nothing.
    static QList<FolderShare> decodeList(const QString& text);
    static QString encodeList(const QList<FolderShare>& shares);
};

} // namespace orbvane
