#pragma once

#include "core/models/self_server_wg_params.h"

#include <QString>

#include <optional>

namespace orbvane {

// A WireGuard preshared key: 32 secure random bytes in standard base64 (44
// characters).
QString generateWgPresharedKey();

// The sing-box server configuration with one WireGuard endpoint; peers
// without a public key or an address are left out. The LAN settings travel
// with the start call, not in here.
QString buildSelfServerWgConfig(const SelfServerWgParams& params);

// One device's WireGuard configuration text; every line ends in "\n". The
// "# lan=" line carries the home LAN back to an importing app. None when a
// value holds a line break or another control character.
std::optional<QString> buildWgPeerConf(const SelfServerWgParams& params, const WgPeer& peer, const QString& host);

// The non-empty value of the first comment line that begins with "lan="
// ("# lan=10.0.0.0/24"); a "lan=" further into a comment is not read.
std::optional<QString> lanSubnetFromWgConf(const QString& text);

} // namespace orbvane
