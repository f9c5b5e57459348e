/*
 * Gives the server kinds one interface: accessors visit the variant and return the member of
 * whichever kind it holds. Reading goes the other way, matching the stored "runtimeType" against
 * each kind in the variant, so a kind added to Server is picked up without a change here. Each
 * kind must supply the members used in the visitors, along with kRuntimeType and fromJson().
 */
#include "core/models/server.h"

#include "core/models/json_conversion_error.h"
#include "core/util/json_qstring.h"

#include <QHashFunctions>

namespace orbvane {

namespace {

// Returns true only when the name matched and `out` was filled. An exception from the kind's own
// fromJson() passes through, so a malformed known kind is not reported as an unknown one.
template <typename Kind>
bool tryFromJson(const std::string& type, const nlohmann::ordered_json& json, std::optional<Server>& out)
{
    if (type != Kind::kRuntimeType)
        return false;
    out = Kind::fromJson(json);
    return true;
}

// The unnamed pointer is never read; it only lets the compiler deduce the list of kinds from the
// variant type.
template <typename... Kinds>
std::optional<Server> fromJsonAsOneOf(const std::string& type, const nlohmann::ordered_json& json,
                                      std::variant<Kinds...>*)
{
    // The fold over || stops at the first match. With no match `out` stays empty, which the caller
    // turns into an error.
    std::optional<Server> out;
    (tryFromJson<Kinds>(type, json, out) || ...);
    return out;
}

} // namespace

// The reference points into `server`, so it must not outlive it; the same holds for the name and
// address below.
const QString& serverId(const Server& server)
{
    return std::visit([](const auto& s) -> const QString& { return s.id; }, server);
}

const QString& serverName(const Server& server)
{
    return std::visit([](const auto& s) -> const QString& { return s.name; }, server);
}

const QString& serverAddress(const Server& server)
{
    return std::visit([](const auto& s) -> const QString& { return s.address; }, server);
}

int serverPort(const Server& server)
{
    return std::visit([](const auto& s) { return s.port; }, server);
}

QString serverRuntimeType(const Server& server)
{
    return std::visit([](const auto& s) { return QString::fromLatin1(s.kRuntimeType); }, server);
}

QString outboundTag(const Server& server)
{
    return outboundTagForId(serverId(server));
}

QString outboundTagForId(const QString& serverId)
{
    return QStringLiteral("srv-") + serverId;
}

nlohmann::ordered_json serverToJson(const Server& server)
{
    return std::visit([](const auto& s) { return s.toJson(); }, server);
}

Server serverFromJson(const nlohmann::ordered_json& json)
{
    const nlohmann::ordered_json* type = nullptr;
    if (json.is_object()) {
        const auto it = json.find("runtimeType");
        if (it != json.end())
            type = &*it;
    }
    std::optional<Server> server;
    if (type && type->is_string())
        server = fromJsonAsOneOf(type->get<std::string>(), json, static_cast<Server*>(nullptr));
    if (!server) {
        // A missing or null type reads as null, a text as itself, and other JSON as its dump, so a
        // stored 5 gives 'Invalid union type "5"!'.
        const QString found = !type || type->is_null() ? QStringLiteral("null")
                              : type->is_string()      ? type->get<QString>()
                                                       : QString::fromStdString(type->dump());
        throw JsonConversionError(QStringLiteral("runtimeType"), QStringLiteral("Server"),
                                  QStringLiteral("Invalid union type \"") + found + QStringLiteral("\"!"));
    }
    return *server;
}

QString serverToString(const Server& server)
{
    return std::visit([](const auto& s) { return s.toString(); }, server);
}

Server copyServerWith(const Server& server, const std::optional<QString>& id, const std::optional<QString>& name)
{
    // The visitor takes its argument by value, so the edits leave `server` untouched. An empty
    // optional keeps the old value, while a present but empty text replaces it.
    return std::visit(
        [&](auto copy) -> Server {
            if (id)
                copy.id = *id;
            if (name)
                copy.name = *name;
            return copy;
        },
        server);
}

size_t qHash(const Server& server, size_t seed)
{
    // Hashes the whole JSON text, so the cost grows with the record's size.
    return qHashMulti(seed, server.index(), QByteArray::fromStdString(serverToJson(server).dump()));
}

} // namespace orbvane
