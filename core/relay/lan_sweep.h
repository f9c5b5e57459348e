#pragma once

#include "core/relay/lan_peer_discovery.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace orbvane {

class Clock;
class PeerCandidateStore;

// One slot's LAN sweep: when the sync pass could not reach some devices,
// look for them on this device's /24 networks, at most once per
// kIntervalMs and never twice at a time, and teach the candidate store
// where they answered.
class LanSweep {
public:
    // The identity probe, with the slot's token.
    using Probe = std::function<QCoro::Task<std::optional<QString>>(QString target, QString token)>;

    LanSweep(const Clock& clock, PeerCandidateStore& store, Probe probe);

    // The device keys found, each noted first in the store. Nothing is
    // asked when a sweep runs, the list or the token is empty, direct ways
    // are paused, the last sweep began less than kIntervalMs ago, or the
    // server is not running. `ownHosts` are the hosts of this device's LAN
    // addresses; the ports tried are those of every stored endpoint, then
    // the server's own.
    QCoro::Task<QStringList> run(QStringList peers, QString token, bool serverRunning, QStringList ownHosts,
                                 int boundPort);

    bool sweeping() const { return _sweeping; }

    static constexpr qint64 kIntervalMs = 600000;

private:
    QList<int> portsToTry(int boundPort) const;

    const Clock& _clock;
    PeerCandidateStore& _store;
    Probe _probe;
    bool _sweeping = false;
    std::optional<qint64> _lastSweepMs;
};

} // namespace orbvane
