/*
 * Turns a listing entry into JSON whose keys keep their insertion order; the string form is that
 * JSON dumped on one line.
 */
#include "core/webdav/webdav_entry.h"

namespace orbvane {

nlohmann::ordered_json WebDavEntry::toJson() const
{
    nlohmann::ordered_json json;
    json["name"] = name.toStdString();
    json["href"] = href.toStdString();
    json["isDir"] = isDir;
    // Unknown values become null, so every key is present.
    json["size"] = size ? nlohmann::ordered_json(*size) : nlohmann::ordered_json();
    // UTC first, so the text ends in "Z".
    json["modified"] = modified ? nlohmann::ordered_json(modified->toUTC().toString(Qt::ISODate).toStdString())
                                : nlohmann::ordered_json();
    json["sha256"] = sha256 ? nlohmann::ordered_json(sha256->toStdString()) : nlohmann::ordered_json();
    return json;
}

QString WebDavEntry::toString() const
{
    return QString::fromStdString(toJson().dump());
}

} // namespace orbvane
