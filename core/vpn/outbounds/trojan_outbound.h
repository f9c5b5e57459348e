/*
 * Declares the builder of the outbound JSON for a Trojan server.
 */
#pragma once

#include "core/models/trojan_server.h"

#include <nlohmann/json_fwd.hpp>

namespace orbvane {

nlohmann::ordered_json trojanOutbound(const TrojanServer& server);

} // namespace orbvane
