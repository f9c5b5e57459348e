/*
 * Stores, restores and prints a WireGuard server through one field table that the three
 * conversions share, so a key's spelling and its place in the order are set once.
 */
#include "core/models/wireguard_server.h"

#include "core/models/record_fields.h"

namespace orbvane {

namespace {

constexpr RecordFields kWireGuardServerFields{
    "WireGuardServer",
    "Server.wireGuard",
    requiredField("id", &WireGuardServer::id),
    requiredField("name", &WireGuardServer::name),
    requiredField("address", &WireGuardServer::address),
    requiredField("port", &WireGuardServer::port),
    requiredField("privateKey", &WireGuardServer::privateKey),
    requiredField("peerPublicKey", &WireGuardServer::peerPublicKey),
    field("preSharedKey", &WireGuardServer::preSharedKey),
    field("localAddresses", &WireGuardServer::localAddresses),
    field("allowedIps", &WireGuardServer::allowedIps),
    field("dns", &WireGuardServer::dns),
    field("mtu", &WireGuardServer::mtu),
    field("persistentKeepalive", &WireGuardServer::persistentKeepalive),
};

} // namespace

nlohmann::ordered_json WireGuardServer::toJson() const
{
    return recordToJson(kWireGuardServerFields, *this);
}

WireGuardServer WireGuardServer::fromJson(const nlohmann::ordered_json& json)
{
    return recordFromJson(kWireGuardServerFields, json);
}

QString WireGuardServer::toString() const
{
    return recordToText(kWireGuardServerFields, *this);
}

} // namespace orbvane
