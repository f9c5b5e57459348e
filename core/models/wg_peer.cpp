#include "core/models/wg_peer.h"

#include "core/models/record_fields.h"

namespace orbvane {

namespace {

constexpr RecordFields kFields{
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
    return recordToJson(kFields, *this);
}

WgPeer WgPeer::fromJson(const nlohmann::ordered_json& json)
{
    return recordFromJson(kFields, json);
}

QString WgPeer::toString() const
{
    return recordToText(kFields, *this);
}

size_t qHash(const WgPeer& peer, size_t seed)
{
    return recordHash(kFields, peer, seed);
}

} // namespace orbvane
