// FileServerController: this device's own addresses as the other devices
// may reach it, the endpoints learned of theirs, and the LAN sweep.
#include "core/fileserver/file_server_controller.h"
#include "core/relay/lan_peer_discovery.h"
#include "core/relay/lan_sweep.h"
#include "core/relay/peer_candidate_store.h"
#include "core/storage/preference_keys.h"
#include "core/storage/routing_repository.h"
#include "core/webdav/webdav_server.h"

#include <QPointer>

namespace orbvane {

using namespace prefkeys;

LocalAddresses::Record FileServerController::_enumerateAddresses(int port) const
{
    // Without an interface source the record stays empty, so callers need no check of their own.
    if (!_deps.interfaces)
        return {};
    return LocalAddresses::enumerate(_deps.interfaces(), quint16(port));
}

bool FileServerController::_isPrivateV4(const QString& address)
{
    return LocalAddresses::isPrivateV4(address);
}

// Puts this device's direct addresses into the running server's config. A caller that has already
// enumerated passes its record; nullopt enumerates here with the bound port. An unchanged list
// ends the call early, so the candidate store hears of a network change only when the addresses
// really differ.
void FileServerController::_publishDirectEndpoints(std::optional<LocalAddresses::Record> addrs)
{
    if (!_server || !state().running)
        return;
    const auto record = addrs ? *addrs : _enumerateAddresses(_server->boundPort());
    const QStringList endpoints = LocalAddresses::directEndpoints(record);
    if (endpoints == _server->config().directEndpoints)
        return;
    _server->config().directEndpoints = endpoints;
    _candidates->noteNetworkChanged();
}

QMap<QString, QStringList> FileServerController::_loadDirectEndpoints()
{
    // The raw text is kept as well as parsed: _saveDirectEndpoints compares against it to skip
    // needless writes.
    _lastDirectEps = _deps.routing.preferences().value(kFsDirectEps, _sk(kFsDirectEps.bareName()));
    return PeerCandidateStore::endpointsFromText(_lastDirectEps);
}

void FileServerController::_saveDirectEndpoints()
{
    const QString text = PeerCandidateStore::endpointsToText(_candidates->exportEndpoints());
    if (text == _lastDirectEps)
        return;
    // Set before the write, which is not awaited, so a second save with the same text returns
    // early. Empty text removes the key instead of storing an empty value.
    _lastDirectEps = text;
    auto& prefs = _deps.routing.preferences();
    const QString key = _sk(kFsDirectEps.bareName());
    if (text.isEmpty()) {
        auto removing = prefs.remove(key);
    } else {
        auto storing = prefs.setValue(kFsDirectEps, key, text);
    }
}

QCoro::Task<std::optional<QString>> FileServerController::_probeLanPassport(QString target, QString token)
{
    auto probing = LanPeerDiscovery::probePassport(std::move(target), std::move(token));
    co_return co_await std::move(probing);
}

QCoro::Task<void> FileServerController::_discoverPeersOnLan(QStringList peers, QString token)
{
    QPointer<FileServerController> self(this);
    const int port = state().boundPort;
    const QStringList ownHosts = LocalAddresses::lanHosts(_enumerateAddresses(port));
    // Kept for the sweep's whole run, even if the controller goes meanwhile.
    const auto sweep = _lanSweep;
    // The sweep was built on *_candidates, not on the shared pointer, so it holds no share of the
    // store. This copy keeps the store alive until the sweep ends.
    const auto store = _candidates;
    auto sweeping = sweep->run(peers, token, state().running, ownHosts, port);
    const QStringList found = co_await std::move(sweeping);
    // The guard is tested before any member is touched, since the controller may be gone after the
    // wait. A sweep that found nobody neither saves nor syncs.
    if (!self || _disposed || found.isEmpty())
        co_return;
    _saveDirectEndpoints();
    _syncWithDevices();
}

} // namespace orbvane
