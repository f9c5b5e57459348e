/*
 * Serves the WireGuard server port from one SelfServerWgController in the same way as the VLESS
 * port: reads and tasks are passed through, and nothing is cached or changed on the way.
 */
#include "features/myserver/controller_wg_server_port.h"

#include "core/selfserver/self_server_wg_controller.h"

namespace orbvane {

ControllerWgServerPort::ControllerWgServerPort(SelfServerWgController& controller) : _controller(controller) {}

QList<NotifierBase*> ControllerWgServerPort::watched()
{
    // Both notifiers are needed to follow the port, since state() reads the first and autostart()
    // the second.
    return {&_controller, &_controller.autostartProvider()};
}

const SelfServerWgState& ControllerWgServerPort::state() const
{
    return _controller.state();
}

bool ControllerWgServerPort::autostart() const
{
    return _controller.autostartProvider().state();
}

QCoro::Task<void> ControllerWgServerPort::refresh()
{
    return _controller.refresh();
}

QCoro::Task<std::optional<QPair<QString, QString>>> ControllerWgServerPort::routeHint()
{
    // Unlike state(), the hint has to be awaited, and the pair may be absent.
    return _controller.routeHint();
}

QCoro::Task<void> ControllerWgServerPort::start()
{
    return _controller.start();
}

QCoro::Task<void> ControllerWgServerPort::stop()
{
    return _controller.stop();
}

QCoro::Task<void> ControllerWgServerPort::updateParams(SelfServerWgParams params)
{
    return _controller.updateParams(std::move(params));
}

QCoro::Task<void> ControllerWgServerPort::setAutostart(bool on)
{
    return _controller.setAutostart(on);
}

QCoro::Task<bool> ControllerWgServerPort::regenerateKeys()
{
    return _controller.regenerateKeys();
}

QCoro::Task<std::optional<WgPeer>> ControllerWgServerPort::addPeer(QString name)
{
    // The optional is passed on as it comes, so the caller has to handle the case of no peer.
    return _controller.addPeer(std::move(name));
}

QCoro::Task<void> ControllerWgServerPort::removePeer(QString publicKey)
{
    return _controller.removePeer(std::move(publicKey));
}

QCoro::Task<void> ControllerWgServerPort::renamePeer(QString publicKey, QString name)
{
    return _controller.renamePeer(std::move(publicKey), std::move(name));
}

QCoro::Task<void> ControllerWgServerPort::setPeerFullTunnel(QString publicKey, bool value)
{
    return _controller.setPeerFullTunnel(std::move(publicKey), value);
}

std::optional<QString> ControllerWgServerPort::peerConf(const WgPeer& peer) const
{
    // Runs at once and not as a task, so the peer reference only has to last for the call.
    return _controller.peerConf(peer);
}

} // namespace orbvane
