/*
 * Declares the builder of the outbound JSON for a VLESS server.
 */
#pragma once

#include "core/models/vless_server.h"

#include <nlohmann/json_fwd.hpp>

namespace orbvane {

nlohmann::ordered_json vlessOutbound(const VlessServer& server);

} // namespace orbvane
