/*
 * Builds the ownership error, keeping the owning slot's id beside fixed text.
 */
#include "core/vpn/vpn_owned_by_other_account.h"

namespace orbvane {

VpnOwnedByOtherAccount::VpnOwnedByOtherAccount(QString ownerSlot)
    : AppError("VPN is already connected under another account"), _ownerSlot(std::move(ownerSlot))
{
}

} // namespace orbvane
