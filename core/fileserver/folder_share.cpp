/*
 * Turns shares into JSON text and back, dropping list entries it cannot use. One field table feeds
 * both toJson and toString, while fromJson reads its keys by hand so that a missing or damaged
 * flag leaves the share disabled and read-only. A new field therefore has to be added in both
 * places.
 */
#include "core/fileserver/folder_share.h"

#include "core/models/record_fields.h"
#include "core/util/json_text.h"

namespace orbvane {
namespace {

// The token is kept out of toString() because it opens the share. The JSON still needs it, since
// decodeList skips a share without one.
constexpr RecordFields kFolderShareFields{
    "FolderShare",
    field("id", &FolderShare::id),
    field("name", &FolderShare::name),
    field("subpath", &FolderShare::subpath),
    field("token", &FolderShare::token).keptOutOfText(),
    field("enabled", &FolderShare::enabled),
    field("readOnly", &FolderShare::readOnly),
};

// False for a missing key and for a value of another type, whatever `expected` is.
bool storedBool(const nlohmann::ordered_json& json, const char* key, bool expected)
{
    const auto it = json.find(key);
    return it != json.end() && it->is_boolean() && it->get<bool>() == expected;
}

} // namespace

nlohmann::ordered_json FolderShare::toJson() const
{
    return recordToJson(kFolderShareFields, *this);
}

FolderShare FolderShare::fromJson(const nlohmann::ordered_json& json)
{
    FolderShare share;
    share.id = recordvalue::looseText(json, "id");
    share.name = recordvalue::looseText(json, "name");
    share.subpath = recordvalue::looseText(json, "subpath");
    share.token = recordvalue::looseText(json, "token");
    share.enabled = storedBool(json, "enabled", true);
    // Negated so that doubt means read-only: the text "false" is no boolean, storedBool gives
    // false and readOnly becomes true.
    share.readOnly = !storedBool(json, "readOnly", false);
    return share;
}

QString FolderShare::toString() const
{
    return recordToText(kFolderShareFields, *this);
}

QList<FolderShare> FolderShare::decodeList(const QString& text)
{
    QList<FolderShare> shares;
    const auto json = parseJson(text);
    if (!json || !json->is_array())
        return shares;
    for (const auto& element : *json) {
        if (!element.is_object())
            continue;
        auto share = fromJson(element);
        if (!share.id.isEmpty() && !share.token.isEmpty())
            shares.append(std::move(share));
    }
    return shares;
}

QString FolderShare::encodeList(const QList<FolderShare>& shares)
{
    auto array = nlohmann::ordered_json::array();
    for (const auto& share : shares)
        array.push_back(share.toJson());
    return fromStd(array.dump());
}

} // namespace orbvane
