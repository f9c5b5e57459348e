/*
 * Supplies the WireGuard half of the own-server controller: where parameters and flags are stored,
 * which helper calls start and stop the server, and how its device list changes. A change awaits
 * build(), copies current(), edits the copy, stores it and only then publishes it with update(),
 * so a failed save leaves the shown state without the change. The helper learns of devices and
 * keys only through the configuration given at start, which is why changes to those end in
 * restartIfRunning(). State read before a co_await may be old after it.
 */
#include "core/selfserver/self_server_wg_controller.h"

#include "core/selfserver/own_server_values.h"
#include "core/selfserver/self_server_wg_config.h"
#include "core/storage/self_server_repository.h"
#include "core/util/app_error.h"
#include "core/util/log_categories.h"
#include "core/vpn/vpn_platform_channel.h"

namespace orbvane {

SelfServerWgController::SelfServerWgController(SelfServerDeps deps)
    : OwnServerController<SelfServerWgParams>(std::move(deps), &SelfServerRepository::wgAutostart)
{
}

QCoro::Task<SelfServerWgParams> SelfServerWgController::loadParams()
{
    return repository().loadWg();
}

SelfServerWgParams SelfServerWgController::normalized(SelfServerWgParams params) const
{
    // Names an earlier version stored as typed would add lines to the
    // devices' texts: they fall back to what an empty name shows.
    if (!isOneLineText(params.name)) {
        qCWarning(lcVpn, "the own WireGuard server's stored name holds a line break; it is left out");
        params.name.clear();
    }
    for (WgPeer& peer : params.peers) {
        if (!isOneLineText(peer.name)) {
            qCWarning(lcVpn, "a device's stored name holds a line break; it is named after its address");
            peer.name = peer.address;
        }
    }
    return params;
}

QCoro::Task<void> SelfServerWgController::saveParams(SelfServerWgParams params)
{
    return repository().saveWg(std::move(params));
}

bool SelfServerWgController::isComplete(const SelfServerWgParams& params) const
{
    return params.isComplete();
}

QCoro::Task<void> SelfServerWgController::startOnHelper(SelfServerWgParams params)
{
    return deps().channel.startSelfServerWg(buildSelfServerWgConfig(params), params.port, params.lanSubnet,
                                            params.subnet, params.allowLan);
}

QCoro::Task<void> SelfServerWgController::stopOnHelper()
{
    return deps().channel.stopSelfServerWg();
}

QCoro::Task<QString> SelfServerWgController::helperStatus()
{
    return deps().channel.selfServerWgStatus();
}

QCoro::Task<QMap<QString, QString>> SelfServerWgController::helperKeyPair()
{
    return deps().channel.selfServerWgGenKeys();
}

bool SelfServerWgController::wantedStored()
{
    return repository().wgWanted();
}

QCoro::Task<void> SelfServerWgController::storeWanted(bool wanted)
{
    return repository().setWgWanted(wanted);
}

bool SelfServerWgController::autostartStored()
{
    return repository().wgAutostart();
}

QCoro::Task<void> SelfServerWgController::storeAutostart(bool on)
{
    return repository().setWgAutostart(on);
}

QString SelfServerWgController::mappingProtocol() const
{
    // WireGuard speaks only UDP, and routers keep UDP and TCP mappings of one port apart.
    return QStringLiteral("UDP");
}

QString SelfServerWgController::mappingDescription() const
{
    return QStringLiteral("Halvora Connect WireGuard");
}

SelfServerError SelfServerWgController::errorForCode(const QString& code) const
{
    if (code == QLatin1String("nat_conflict"))
        return SelfServerError::natConflict;
    return OwnServerController<SelfServerWgParams>::errorForCode(code);
}

QCoro::Task<bool> SelfServerWgController::regenerateKeys()
{
    auto building = build();
    co_await std::move(building);
    auto asking = askForKeyPair();
    const auto keys = co_await std::move(asking);
    if (!keys)
        co_return false;
    // Copied after the key request, so a change made while waiting for the helper is kept. The
    // keys are saved before they are shown.
    State done = current();
    done.params.privateKey = keys->first;
    done.params.publicKey = keys->second;
    auto saving = saveParams(done.params);
    co_await std::move(saving);
    done.busy = false;
    update(done);
    // A running server still holds the old key: the devices' texts shown
    // from now on would not connect until it starts again.
    auto restarting = restartIfRunning();
    co_await std::move(restarting);
    co_return true;
}

QCoro::Task<std::optional<QPair<QString, QString>>> SelfServerWgController::routeHint()
{
    auto building = build();
    co_await std::move(building);
    auto finding = cachedGateway();
    const auto gateway = co_await std::move(finding);
    if (!gateway || gateway->localAddress.isEmpty())
        co_return std::nullopt;
    co_return QPair<QString, QString>(current().params.subnet, gateway->localAddress);
}

namespace {

void requireOneLineName(const QString& name)
{
    // Thrown inside the calling coroutine before its first co_await, so nothing has been asked for
    // or stored; the error surfaces when the task is awaited.
    if (!isOneLineText(name))
        throw AppError(QStringLiteral("a device name is one line without control characters"));
}

} // namespace

QCoro::Task<std::optional<WgPeer>> SelfServerWgController::addPeer(QString name)
{
    requireOneLineName(name);
    auto building = build();
    co_await std::move(building);
    auto asking = askForKeyPair();
    const auto keys = co_await std::move(asking);
    // Picked after the helper has answered; from here to the append nothing is awaited, so no
    // other device can take the address in between.
    const QString address = current().params.nextPeerAddress();
    if (!keys)
        co_return std::nullopt;
    if (address.isEmpty()) {
        failKeygen();
        co_return std::nullopt;
    }
    const QString trimmed = name.trimmed();
    // generateWgPresharedKey() may throw; that happens before the list is touched, so no half-made
    // device is stored.
    const WgPeer peer{
        .name = trimmed.isEmpty() ? address : trimmed,
        .publicKey = keys->second,
        .privateKey = keys->first,
        .address = address,
        .presharedKey = generateWgPresharedKey(),
        .fullTunnel = false,
    };
    State done = current();
    done.params.peers.append(peer);
    auto saving = saveParams(done.params);
    co_await std::move(saving);
    done.busy = false;
    update(done);
    auto restarting = restartIfRunning();
    co_await std::move(restarting);
    co_return peer;
}

// Replaces the whole list, so callers build PEERS from current() after their last earlier
// co_await. It does not restart the server; that is the caller's part.
QCoro::Task<void> SelfServerWgController::savePeers(QList<WgPeer> peers)
{
    State next = current();
    next.params.peers = std::move(peers);
    auto saving = saveParams(next.params);
    co_await std::move(saving);
    update(next);
}

QCoro::Task<void> SelfServerWgController::removePeer(QString publicKey)
{
    auto building = build();
    co_await std::move(building);
    QList<WgPeer> kept;
    // A key that matches no device leaves the list as it was, yet it is still saved and a running
    // server restarted.
    for (const WgPeer& peer : current().params.peers)
        if (peer.publicKey != publicKey)
            kept.append(peer);
    auto saving = savePeers(kept);
    co_await std::move(saving);
    // Until it starts again, the running server still accepts the removed device's key.
    auto restarting = restartIfRunning();
    co_await std::move(restarting);
}

// No restart: names are not part of buildSelfServerWgConfig().
QCoro::Task<void> SelfServerWgController::renamePeer(QString publicKey, QString name)
{
    requireOneLineName(name);
    auto building = build();
    co_await std::move(building);
    QList<WgPeer> peers = current().params.peers;
    for (WgPeer& peer : peers)
        if (peer.publicKey == publicKey)
            peer.name = name.trimmed();
    auto saving = savePeers(peers);
    co_await std::move(saving);
}

// Only AllowedIPs in the device's text depends on the flag, so the server runs on, but the device
// has to import its text again.
QCoro::Task<void> SelfServerWgController::setPeerFullTunnel(QString publicKey, bool value)
{
    auto building = build();
    co_await std::move(building);
    QList<WgPeer> peers = current().params.peers;
    for (WgPeer& peer : peers)
        if (peer.publicKey == publicKey)
            peer.fullTunnel = value;
    auto saving = savePeers(peers);
    co_await std::move(saving);
}

std::optional<QString> SelfServerWgController::peerConf(const WgPeer& peer) const
{
    // Reads the state as it stands, without awaiting build(); an empty host counts as none, since
    // the text would have no endpoint.
    const State& now = state();
    if (!now.params.isComplete() || now.externalHost.value_or(QString()).isEmpty())
        return std::nullopt;
    return buildWgPeerConf(now.params, peer, *now.externalHost);
}

} // namespace orbvane
