/*
 * Declares the builder of the outbound JSON for a VMess server.
 */
#pragma once

#include "core/models/vmess_server.h"

#include <nlohmann/json_fwd.hpp>

namespace orbvane {

nlohmann::ordered_json vmessOutbound(const VmessServer& server);

} // namespace orbvane
