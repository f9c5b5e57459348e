/*
 * Declares the builder of the outbound JSON for a TUIC server.
 */
#pragma once

#include "core/models/tuic_server.h"

#include <nlohmann/json_fwd.hpp>

namespace orbvane {

nlohmann::ordered_json tuicOutbound(const TuicServer& server);

} // namespace orbvane
