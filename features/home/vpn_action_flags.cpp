/*
 * Creates the three flags, and defines the destructor where FlagNotifier is complete, as deleting
 * through unique_ptr requires.
 */
#include "features/home/vpn_action_flags.h"

#include "core/vpn/flag_notifier.h"

namespace orbvane {

VpnActionFlags::VpnActionFlags()
    : _vpnBusy(std::make_unique<FlagNotifier>()), _vpnStartupAutoconnectPending(std::make_unique<FlagNotifier>()),
      _vpnStartupAutoconnectSucceeded(std::make_unique<FlagNotifier>())
{
}

VpnActionFlags::~VpnActionFlags() = default;

} // namespace orbvane
