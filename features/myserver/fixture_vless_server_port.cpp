/*
 * Plays the server half of the VLESS port from memory. Setters and tasks write _state or
 * _autostart first and emit changed() after, and the object is its own notifier in watched(). The
 * tasks never wait, so their work is done by the time the call returns. The base still needs a
 * live controller for the routing calls.
 */
#include "features/myserver/fixture_vless_server_port.h"

#include "core/selfserver/self_server_config.h"
#include "core/selfserver/self_server_controller.h"

namespace orbvane {

FixtureVlessServerPort::FixtureVlessServerPort(SelfServerController& controller) : ControllerVlessServerPort(controller)
{
}

void FixtureVlessServerPort::setState(SelfServerState state)
{
    _state = std::move(state);
    emit changed();
}

void FixtureVlessServerPort::setAutostartFlag(bool on)
{
    _autostart = on;
    emit changed();
}

std::optional<QString> FixtureVlessServerPort::currentLink() const
{
    // An absent host and an empty one both count as none, so the dereference below has a value to
    // read.
    if (!_state.params.isComplete() || _state.externalHost.value_or(QString()).isEmpty())
        return std::nullopt;
    return buildSelfServerVlessLink(_state.params, *_state.externalHost, std::nullopt);
}

void FixtureVlessServerPort::publishRun(SelfServerRunState run)
{
    _state.run = run;
    // A start or stop also drops an error given earlier through setState().
    _state.error.reset();
    emit changed();
}

QCoro::Task<void> FixtureVlessServerPort::refresh()
{
    co_return;
}

QCoro::Task<void> FixtureVlessServerPort::start()
{
    publishRun(SelfServerRunState::running);
    co_return;
}

QCoro::Task<void> FixtureVlessServerPort::stop()
{
    publishRun(SelfServerRunState::stopped);
    co_return;
}

QCoro::Task<void> FixtureVlessServerPort::recheck()
{
    co_return;
}

QCoro::Task<void> FixtureVlessServerPort::setManualHost(QString text)
{
    const QString host = text.trimmed();
    // Input of only spaces trims to nothing and clears the host, after which currentLink() has no
    // link to give.
    _state.externalHost = host.isEmpty() ? std::nullopt : std::optional<QString>(host);
    emit changed();
    co_return;
}

QCoro::Task<void> FixtureVlessServerPort::updateParams(SelfServerParams params)
{
    _state.params = std::move(params);
    emit changed();
    co_return;
}

QCoro::Task<void> FixtureVlessServerPort::setAutostart(bool on)
{
    setAutostartFlag(on);
    co_return;
}

QCoro::Task<bool> FixtureVlessServerPort::regenerateKeys()
{
    // Makes no keys: the answer is just whether the params are complete.
    co_return _state.params.isComplete();
}

} // namespace orbvane
