/*
 * Describes a Trojan server as one table of keys and member pointers, from which toJson, fromJson
 * and toString all work through the shared record helpers.
 */
#include "core/models/trojan_server.h"

#include "core/models/record_fields.h"

namespace orbvane {

namespace {

// Only the entries up to password must be present. An object with just those five keys reads as
// network "tcp", security "tls" and no sni, so changing an initialiser in the struct changes how
// stored objects read.
constexpr RecordFields kTrojanServerFields{
    "TrojanServer",
    "Server.trojan",
    requiredField("id", &TrojanServer::id),
    requiredField("name", &TrojanServer::name),
    requiredField("address", &TrojanServer::address),
    requiredField("port", &TrojanServer::port),
    requiredField("password", &TrojanServer::password),
    field("network", &TrojanServer::network),
    field("security", &TrojanServer::security),
    field("sni", &TrojanServer::sni),
    field("fingerprint", &TrojanServer::fingerprint),
    field("path", &TrojanServer::path),
    field("host", &TrojanServer::host),
    field("serviceName", &TrojanServer::serviceName),
};

} // namespace

nlohmann::ordered_json TrojanServer::toJson() const
{
    return recordToJson(kTrojanServerFields, *this);
}

TrojanServer TrojanServer::fromJson(const nlohmann::ordered_json& json)
{
    return recordFromJson(kTrojanServerFields, json);
}

QString TrojanServer::toString() const
{
    return recordToText(kTrojanServerFields, *this);
}

} // namespace orbvane
