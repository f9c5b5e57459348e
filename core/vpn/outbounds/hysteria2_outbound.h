/*
 * Declares the builder of the outbound JSON for a Hysteria2 server.
 */
#pragma once

#include "core/models/hysteria2_server.h"

#include <nlohmann/json_fwd.hpp>

namespace orbvane {

nlohmann::ordered_json hysteria2Outbound(const Hysteria2Server& server);

} // namespace orbvane
