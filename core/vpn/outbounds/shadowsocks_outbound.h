/*
 * Declares the builder of the outbound JSON for a Shadowsocks server.
 */
#pragma once

#include "core/models/shadowsocks_server.h"

#include <nlohmann/json_fwd.hpp>

namespace orbvane {

nlohmann::ordered_json shadowsocksOutbound(const ShadowsocksServer& server);

} // namespace orbvane
