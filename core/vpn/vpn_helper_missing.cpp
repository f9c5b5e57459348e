/*
 * Gives the missing-helper error the fixed message that AppError carries.
 */
#include "core/vpn/vpn_helper_missing.h"

namespace orbvane {

VpnHelperMissing::VpnHelperMissing() : AppError("no VPN helper is installed and there is no helper bundle") {}

} // namespace orbvane
