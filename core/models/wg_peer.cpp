/*
 * Converts a WireGuard client device to JSON and text, restores it from JSON and hashes it, all
 * from one field table.
 */
#include "core/models/wg_peer.h"

#include "core/models/record_fields.h"

namespace orbvane {

namespace {

// No entry is required, so an empty object reads as a default peer. The flagged secrets still go
// to JSON, from which the device's configuration is remade, but not to text.
constexpr RecordFields kWgPeerFields{
    "WgPeer",
    field("name", &WgPeer::name),
    field("publicKey", &WgPeer::publicKey),
    field("privateKey", &WgPeer::privateKey).keptOutOfText(),
    field("address", &WgPeer::address),
    field("presharedKey", &WgPeer::presharedKey).keptOutOfText(),
    field("fullTunnel", &WgPeer::fullTunnel),
};

} // namespace

nlohmann::ordered_json WgPeer::toJson() const
{
    return recordToJson(kWgPeerFields, *this);
}

WgPeer WgPeer::fromJson(const nlohmann::ordered_json& json)
{
    return recordFromJson(kWgPeerFields, json);
}

QString WgPeer::toString() const
{
    return recordToText(kWgPeerFields, *this);
}

// Peers equal under operator== must hash alike to work as QHash keys, so the hash may draw only on
// members compared there.
size_t qHash(const WgPeer& peer, size_t seed)
{
    return recordHash(kWgPeerFields, peer, seed);
}

} // namespace orbvane
