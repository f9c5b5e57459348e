#pragma once

#include "core/network/billing_device.h"

#include <QCoroTask>

#include <optional>

namespace orbvane {

class BillingApiService;
class RoutingRepository;
class VpnPlatformChannel;

// The active slot's device record on the account server. A device the
// server does not know (404) is registered under the name pickDeviceName()
// gives for this machine's user, as a secondary account unless it is the
// only, legacy slot, and its new id is stored for the slot; a failure of
// that registration is thrown on. Any other failure of the status request
// reads as none.
QCoro::Task<std::optional<BillingDevice>> lookupDeviceStatus(BillingApiService& billing, RoutingRepository& routing,
                                                             VpnPlatformChannel& channel);

} // namespace orbvane
