/*
 * Builds the refused-permission error with a fixed message for AppError.
 */
#include "core/vpn/vpn_permission_denied.h"

namespace orbvane {

VpnPermissionDenied::VpnPermissionDenied() : AppError("VPN permission was denied by the user") {}

} // namespace orbvane
