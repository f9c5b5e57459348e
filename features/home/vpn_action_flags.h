#pragma once

#include <memory>

namespace orbvane {

class FlagNotifier;

// The flags the connect button and the pre-UI auto-connect leave for the
// screens, all clear at start.
class VpnActionFlags {
public:
    VpnActionFlags();
    ~VpnActionFlags();
    VpnActionFlags(const VpnActionFlags&) = delete;
    VpnActionFlags& operator=(const VpnActionFlags&) = delete;

    // Set by the connect button while its connect or disconnect runs.
    FlagNotifier& vpnBusy() { return *_vpnBusy; }
    // Set by the pre-UI auto-connect, read and reset by the home screen.
    FlagNotifier& vpnStartupAutoconnectPending() { return *_vpnStartupAutoconnectPending; }
    FlagNotifier& vpnStartupAutoconnectSucceeded() { return *_vpnStartupAutoconnectSucceeded; }

private:
    std::unique_ptr<FlagNotifier> _vpnBusy;
    std::unique_ptr<FlagNotifier> _vpnStartupAutoconnectPending;
    std::unique_ptr<FlagNotifier> _vpnStartupAutoconnectSucceeded;
};

} // namespace orbvane
