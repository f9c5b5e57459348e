#pragma once

#include "core/models/wireguard_server.h"

#include <optional>

namespace orbvane {

// The text of a WireGuard configuration file ([Interface] and [Peer]).
// Only the first [Peer] section is read: a file listing several peers gives
// that peer whole, never keys of one and the endpoint of another. The name
// is `overrideName` when given, else the endpoint host. Throws FormatError.
WireGuardServer parseWireGuardConf(const QString& text, const std::optional<QString>& overrideName = std::nullopt);

} // namespace orbvane
