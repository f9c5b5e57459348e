/*
 * Forwards the routing actions' wishes to the VPN controller and reads the tunnel's state from the
 * status notifier, keeping only references to both.
 */
#include "core/selfserver/self_server_vpn.h"

#include "core/vpn/vpn_controller.h"
#include "core/vpn/vpn_status_notifier.h"

namespace orbvane {

VpnControllerLink::VpnControllerLink(VpnController& controller, VpnStatusNotifier& status)
    : _controller(controller), _status(status)
{
}

void VpnControllerLink::notifyManualServerPick()
{
    _controller.notifyManualServerPick();
}

QCoro::Task<void> VpnControllerLink::connect()
{
    VpnController::ConnectOptions options;
    options.freshConfig = false;
    // Nothing is awaited here: the controller's task goes to the caller, so its errors surface
    // where that is awaited.
    return _controller.connect(std::move(options));
}

bool VpnControllerLink::connectedOrConnecting() const
{
    return VpnStatusNotifier::isUp(_status.state());
}

} // namespace orbvane
