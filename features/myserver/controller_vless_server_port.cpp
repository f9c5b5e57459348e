/*
 * Serves the VLESS server port from one SelfServerController, held by reference, and keeps no
 * state of its own. Plain reads come from the controller or its autostart provider, and each task
 * handed out is the controller's own. A page listens to the notifiers from watched() and reads
 * state() and autostart() again when one of them reports a change.
 */
#include "features/myserver/controller_vless_server_port.h"

#include "core/selfserver/self_server_controller.h"

namespace orbvane {

ControllerVlessServerPort::ControllerVlessServerPort(SelfServerController& controller) : _controller(controller) {}

QList<NotifierBase*> ControllerVlessServerPort::watched()
{
    // The autostart flag is read from a provider of its own, so that provider is listed beside the
    // controller.
    return {&_controller, &_controller.autostartProvider()};
}

const SelfServerState& ControllerVlessServerPort::state() const
{
    return _controller.state();
}

bool ControllerVlessServerPort::autostart() const
{
    return _controller.autostartProvider().state();
}

std::optional<QString> ControllerVlessServerPort::currentLink() const
{
    return _controller.currentLink();
}

QCoro::Task<void> ControllerVlessServerPort::refresh()
{
    // A plain function and not a coroutine: it returns the controller's task as it is, with no
    // second frame around it. The calls below work the same way.
    return _controller.refresh();
}

QCoro::Task<void> ControllerVlessServerPort::start()
{
    return _controller.start();
}

QCoro::Task<void> ControllerVlessServerPort::stop()
{
    return _controller.stop();
}

QCoro::Task<void> ControllerVlessServerPort::recheck()
{
    return _controller.recheck();
}

QCoro::Task<void> ControllerVlessServerPort::setManualHost(QString text)
{
    // The parameter belongs to this call, so it can be given away; it must not be read after the
    // move.
    return _controller.setManualHost(std::move(text));
}

QCoro::Task<void> ControllerVlessServerPort::updateParams(SelfServerParams params)
{
    return _controller.updateParams(std::move(params));
}

QCoro::Task<void> ControllerVlessServerPort::setAutostart(bool on)
{
    return _controller.setAutostart(on);
}

QCoro::Task<bool> ControllerVlessServerPort::regenerateKeys()
{
    // The result is the controller's own answer, passed on unread.
    return _controller.regenerateKeys();
}

QCoro::Task<QString> ControllerVlessServerPort::connectToThisServer()
{
    return _controller.connectToThisServer();
}

QCoro::Task<void> ControllerVlessServerPort::connectToSaved(QString serverId)
{
    return _controller.connectToSaved(std::move(serverId));
}

QCoro::Task<void> ControllerVlessServerPort::setInternetViaServer(QString serverId, bool enabled)
{
    return _controller.setInternetViaServer(std::move(serverId), enabled);
}

QCoro::Task<void> ControllerVlessServerPort::setLanSubnet(QString serverId, QString text)
{
    return _controller.setLanSubnet(std::move(serverId), std::move(text));
}

QCoro::Task<void> ControllerVlessServerPort::setLanProbe(QString serverId, QString text)
{
    return _controller.setLanProbe(std::move(serverId), std::move(text));
}

QCoro::Task<void> ControllerVlessServerPort::clearHomeRoute()
{
    return _controller.clearHomeRoute();
}

QCoro::Task<void> ControllerVlessServerPort::forget(QString serverId)
{
    return _controller.forget(std::move(serverId));
}

QCoro::Task<void> ControllerVlessServerPort::renameServer(QString serverId, QString name)
{
    return _controller.renameServer(std::move(serverId), std::move(name));
}

QCoro::Task<QString> ControllerVlessServerPort::addFromLink(QString link, QString name)
{
    // An error or an empty string gets no handling here; the caller sees just what the
    // controller's task yields.
    return _controller.addFromLink(std::move(link), std::move(name));
}

} // namespace orbvane
