#pragma once

#include "core/models/wireguard_server.h"

#include <nlohmann/json_fwd.hpp>

namespace orbvane {

// The server as a WireGuard endpoint; `defaultMtu` applies when the server
// names none.
nlohmann::ordered_json wireGuardEndpoint(const WireGuardServer& server, int defaultMtu);

} // namespace orbvane
