/*
 * Plays the WireGuard server from memory, peers included, with no controller behind it. Calls edit
 * _state and then emit changed(), so listeners read the finished change. Peers are found by their
 * public key, which addPeer() fills with a random value.
 */
#include "features/myserver/fixture_wg_server_port.h"

#include "core/selfserver/self_server_wg_config.h"

namespace orbvane {

FixtureWgServerPort::FixtureWgServerPort() = default;

void FixtureWgServerPort::setState(SelfServerWgState state)
{
    _state = std::move(state);
    emit changed();
}

void FixtureWgServerPort::setAutostartFlag(bool on)
{
    _autostart = on;
    emit changed();
}

void FixtureWgServerPort::setRouteHint(std::optional<QPair<QString, QString>> hint)
{
    // Kept without changed(), as the hint is not part of state(); the next routeHint() call picks
    // it up.
    _routeHint = std::move(hint);
}

void FixtureWgServerPort::publishRun(SelfServerRunState run)
{
    _state.run = run;
    _state.error.reset();
    emit changed();
}

// Edits matching peers in place through a reference into _state, then emits once. A key that
// matches none leaves the peers alone, yet changed() still goes out.
template <typename Change>
void FixtureWgServerPort::changePeer(const QString& publicKey, Change change)
{
    for (WgPeer& peer : _state.params.peers) {
        if (peer.publicKey == publicKey)
            change(peer);
    }
    emit changed();
}

QCoro::Task<void> FixtureWgServerPort::refresh()
{
    co_return;
}

QCoro::Task<std::optional<QPair<QString, QString>>> FixtureWgServerPort::routeHint()
{
    co_return _routeHint;
}

QCoro::Task<void> FixtureWgServerPort::start()
{
    publishRun(SelfServerRunState::running);
    co_return;
}

QCoro::Task<void> FixtureWgServerPort::stop()
{
    publishRun(SelfServerRunState::stopped);
    co_return;
}

QCoro::Task<void> FixtureWgServerPort::updateParams(SelfServerWgParams params)
{
    _state.params = std::move(params);
    emit changed();
    co_return;
}

QCoro::Task<void> FixtureWgServerPort::setAutostart(bool on)
{
    setAutostartFlag(on);
    co_return;
}

QCoro::Task<bool> FixtureWgServerPort::regenerateKeys()
{
    co_return _state.params.isComplete();
}

QCoro::Task<std::optional<WgPeer>> FixtureWgServerPort::addPeer(QString name)
{
    WgPeer peer;
    peer.address = _state.params.nextPeerAddress();
    // With no address to give, no peer is added: the error is set, listeners are told and the
    // caller gets nothing back.
    if (peer.address.isEmpty()) {
        _state.error = SelfServerError::keygenFailed;
        emit changed();
        co_return std::nullopt;
    }
    // A blank name falls back to the address, while " Phone " is stored as "Phone".
    peer.name = name.trimmed().isEmpty() ? peer.address : name.trimmed();
    // Random 32-byte values in the keys' own form: a picture needs no
    // working key pair.
    peer.privateKey = generateWgPresharedKey();
    // Later calls look the peer up by this value, so it has to differ from peer to peer.
    peer.publicKey = generateWgPresharedKey();
    peer.presharedKey = generateWgPresharedKey();
    _state.params.peers.append(peer);
    emit changed();
    // The caller gets a copy; a later rename changes only the peer kept in _state.
    co_return peer;
}

QCoro::Task<void> FixtureWgServerPort::removePeer(QString publicKey)
{
    _state.params.peers.removeIf([&](const WgPeer& peer) { return peer.publicKey == publicKey; });
    emit changed();
    co_return;
}

QCoro::Task<void> FixtureWgServerPort::renamePeer(QString publicKey, QString name)
{
    // A blank name is ignored and nothing is emitted, so the peer keeps the name it has.
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty())
        changePeer(publicKey, [&](WgPeer& peer) { peer.name = trimmed; });
    co_return;
}

QCoro::Task<void> FixtureWgServerPort::setPeerFullTunnel(QString publicKey, bool value)
{
    changePeer(publicKey, [&](WgPeer& peer) { peer.fullTunnel = value; });
    co_return;
}

std::optional<QString> FixtureWgServerPort::peerConf(const WgPeer& peer) const
{
    // Checked before the dereference below: without complete params and a host there is no
    // configuration.
    if (!_state.params.isComplete() || _state.externalHost.value_or(QString()).isEmpty())
        return std::nullopt;
    return buildWgPeerConf(_state.params, peer, *_state.externalHost);
}

} // namespace orbvane
