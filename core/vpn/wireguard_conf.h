#pragma once

#include "core/models/wireguard_server.h"

#include <optional>

namespace orbvane {

// The text of a WireGuard configuration file ([Interface] and [Peer]).
// Only the first [Peer] section is read: a file listing several peers gives
// that peer whole, never keys of one and the endpoint of another. The name
// is `overrideName` when given, else the endpoint host. Addresses and
// allowed networks written without a prefix length get the full one, as
// wg-quick reads them. Throws FormatError, also for an address that does
// not parse and for numbers the engine cannot take (a port outside 1 to
// 65535, an MTU or keep-alive outside 0 to 65535).
WireGuardServer parseWireGuardConf(const QString& text, const std::optional<QString>& overrideName = std::nullopt);

} // namespace orbvane
