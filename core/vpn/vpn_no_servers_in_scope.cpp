/*
 * Builds the error for an empty server choice with fixed text.
 */
#include "core/vpn/vpn_no_servers_in_scope.h"

namespace orbvane {

VpnNoServersInScope::VpnNoServersInScope() : AppError("no eligible servers in the selected scope") {}

} // namespace orbvane
