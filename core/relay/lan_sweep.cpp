/*
 * Runs a guarded search for devices on the local networks. run() checks its conditions, gathers
 * ports from the stored endpoints, binds the token into the probe for LanPeerDiscovery, and notes
 * each device found in the store. The running flag and start time are set before the first
 * suspension, so a call made meanwhile returns empty.
 */
#include "core/relay/lan_sweep.h"

#include "core/relay/peer_candidate_store.h"
#include "core/util/clock.h"

#include <QScopeGuard>

namespace orbvane {

LanSweep::LanSweep(const Clock& clock, PeerCandidateStore& store, Probe probe)
    : _clock(clock), _store(store), _probe(std::move(probe))
{
}

QList<int> LanSweep::portsToTry(int boundPort) const
{
    QList<int> ports;
    const auto endpoints = _store.exportEndpoints();
    for (const QStringList& list : endpoints)
        for (const QString& endpoint : list) {
            bool ok = false;
            const int port = endpoint.mid(endpoint.lastIndexOf(':') + 1).toInt(&ok);
            if (ok && !ports.contains(port))
                ports.append(port);
        }
    if (!ports.contains(boundPort))
        ports.append(boundPort);
    return ports;
}

QCoro::Task<QStringList> LanSweep::run(QStringList peers, QString token, bool serverRunning, QStringList ownHosts,
                                       int boundPort)
{
    const qint64 now = _clock.nowMs();
    if (_sweeping || peers.isEmpty() || token.isEmpty() || _store.directPaused() ||
        (_lastSweepMs && now - *_lastSweepMs < kIntervalMs) || !serverRunning)
        co_return {};
    _sweeping = true;
    // Kept even when the sweep fails or has no own hosts: after a start at 1000000, calls before
    // 1600000 return empty.
    _lastSweepMs = now;
    const auto done = qScopeGuard([this] { _sweeping = false; });
    if (ownHosts.isEmpty())
        co_return {};

    QSet<QString> wanted;
    for (const QString& peer : peers)
        wanted.insert(token + '/' + peer);
    LanPeerDiscovery discovery([probe = _probe, token](QString target) { return probe(std::move(target), token); });
    QMap<QString, QString> found;
    try {
        auto finding = discovery.find(LanPeerDiscovery::targetsFor(ownHosts, portsToTry(boundPort)), wanted);
        found = co_await std::move(finding);
    } catch (const std::exception&) {
        co_return {};
    }
    QStringList devices;
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        // The identity "<token>/dev1" gives "dev1".
        const QString device = it.key().section('/', -1);
        if (device.isEmpty())
            continue;
        _store.noteDiscoveredEndpoint(device, it.value());
        devices.append(device);
    }
    co_return devices;
}

} // namespace orbvane
