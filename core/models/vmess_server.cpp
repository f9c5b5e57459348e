/*
 * Serialises a VMess server to JSON and text and restores it from JSON. All three methods share
 * one constexpr table, so a new member needs an entry there to be stored, restored and printed.
 */
#include "core/models/vmess_server.h"

#include "core/models/record_fields.h"

namespace orbvane {

namespace {

// The five keys from id to uuid must be present. A stored object without the others reads with
// alterId 0, cipher "auto" and network "tcp".
constexpr RecordFields kVmessServerFields{
    "VmessServer",
    "Server.vmess",
    requiredField("id", &VmessServer::id),
    requiredField("name", &VmessServer::name),
    requiredField("address", &VmessServer::address),
    requiredField("port", &VmessServer::port),
    requiredField("uuid", &VmessServer::uuid),
    field("alterId", &VmessServer::alterId),
    field("cipher", &VmessServer::cipher),
    field("network", &VmessServer::network),
    field("tls", &VmessServer::tls),
    field("sni", &VmessServer::sni),
    field("path", &VmessServer::path),
    field("host", &VmessServer::host),
    field("serviceName", &VmessServer::serviceName),
};

} // namespace

nlohmann::ordered_json VmessServer::toJson() const
{
    return recordToJson(kVmessServerFields, *this);
}

VmessServer VmessServer::fromJson(const nlohmann::ordered_json& json)
{
    return recordFromJson(kVmessServerFields, json);
}

QString VmessServer::toString() const
{
    return recordToText(kVmessServerFields, *this);
}

} // namespace orbvane
