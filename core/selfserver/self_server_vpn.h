#pragma once

#include <QCoroTask>

namespace orbvane {

class VpnController;
class VpnStatusNotifier;

// What the own-server routing actions ask of the VPN: the user picked a
// server, connect (with the stored configuration), and whether the tunnel
// is up or coming up. The app's is the VPN controller; tests and the
// devtool record the calls instead.
class SelfServerVpn {
public:
    virtual ~SelfServerVpn() = default;
    virtual void notifyManualServerPick() = 0;
    // Passes on the controller's errors.
    virtual QCoro::Task<void> connect() = 0;
    virtual bool connectedOrConnecting() const = 0;
};

// The app's: the one VPN controller and its status.
class VpnControllerLink : public SelfServerVpn {
public:
    VpnControllerLink(VpnController& controller, VpnStatusNotifier& status);
    void notifyManualServerPick() override;
    QCoro::Task<void> connect() override;
    bool connectedOrConnecting() const override;

private:
    VpnController& _controller;
    VpnStatusNotifier& _status;
};

} // namespace orbvane
