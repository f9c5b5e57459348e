#pragma once

#include "core/util/value_notifier.h"
#include "core/vpn/boot_vpn_status.h"

#include <QCoroTask>

#include <exception>
#include <optional>

namespace orbvane {

class VpnPlatformChannel;

// The boot VPN as the runner last reported it; none until the first read
// succeeds. The settings screen reads it when it shows, the VPN controller
// after it changed the setting.
class BootVpnNotifier : public ValueNotifier<std::optional<BootVpnStatus>> {
public:
    explicit BootVpnNotifier(VpnPlatformChannel& channel, QObject* parent = nullptr);

    // Asks the runner and publishes the answer. A failure keeps the last
    // value, is kept in error() (and changed() is emitted) and is rethrown.
    // An answer that comes after the notifier is gone only reaches the
    // caller.
    QCoro::Task<BootVpnStatus> refresh();
    // The failure of the last refresh; null after one that succeeded.
    std::exception_ptr error() const { return _error; }

private:
    VpnPlatformChannel& _channel;
    std::exception_ptr _error;
};

} // namespace orbvane
