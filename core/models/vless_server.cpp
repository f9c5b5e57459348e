/*
 * Maps a VLESS server to JSON, back from JSON and to text. The conversions hold no field logic of
 * their own; the table decides which keys exist, their order and which may be missing.
 */
#include "core/models/vless_server.h"

#include "core/models/record_fields.h"

namespace orbvane {

namespace {

// Entries follow the struct's declaration order, which toJson promises to its callers. Only id to
// uuid are required; with nothing else stored, encryption and security read as "none", network as
// "tcp", and sni, publicKey, shortId and fingerprint stay unset.
constexpr RecordFields kVlessServerFields{
    "VlessServer",
    "Server.vless",
    requiredField("id", &VlessServer::id),
    requiredField("name", &VlessServer::name),
    requiredField("address", &VlessServer::address),
    requiredField("port", &VlessServer::port),
    requiredField("uuid", &VlessServer::uuid),
    field("flow", &VlessServer::flow),
    field("encryption", &VlessServer::encryption),
    field("network", &VlessServer::network),
    field("security", &VlessServer::security),
    field("sni", &VlessServer::sni),
    field("publicKey", &VlessServer::publicKey),
    field("shortId", &VlessServer::shortId),
    field("fingerprint", &VlessServer::fingerprint),
    field("path", &VlessServer::path),
    field("host", &VlessServer::host),
    field("serviceName", &VlessServer::serviceName),
};

} // namespace

nlohmann::ordered_json VlessServer::toJson() const
{
    return recordToJson(kVlessServerFields, *this);
}

VlessServer VlessServer::fromJson(const nlohmann::ordered_json& json)
{
    return recordFromJson(kVlessServerFields, json);
}

QString VlessServer::toString() const
{
    return recordToText(kVlessServerFields, *this);
}

} // namespace orbvane
