#pragma once

#include "core/relay/peer_candidate.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace orbvane {

class Clock;

// What one slot knows about reaching each peer device: the endpoints it
// learned (direct "host:port", tunnel "t:host:port"), the peer's bridge, how
// each way fared, and whether direct ways are paused after repeated
// failures. Hands out the ways to try, best first.
class PeerCandidateStore {
public:
    explicit PeerCandidateStore(const Clock& clock);

    // Direct and tunnel endpoints (measured fastest first), the bridge, then
    // the given relay URLs; ways in back-off are left out, except that one
    // relay is always offered when relays are given. Relays only while
    // direct ways are paused.
    QList<PeerCandidate> candidatesFor(const QString& peer, const QStringList& relayUrls) const;

    void noteSuccess(const QString& peer, const PeerCandidate& candidate, std::optional<qint64> rttMs = std::nullopt,
                     bool countHit = true);
    // Backs the way off for 60 s, then 300, 900 and 1800 s.
    void noteFailure(const QString& peer, const PeerCandidate& candidate);
    // After each sync pass: `failures` with peers reached without a relay.
    void notePassResult(int failures, bool reachedDirectly);
    int directHits() const;
    // Route hits gained over `route` since the store was made.
    int routeHits(PeerRoute route) const { return _routeHits.value(route); }
    bool directPaused() const { return _directPause > 0; }

    // The peer answered the identity check over this way, so it may get
    // credentials there. Forgotten with the way's health.
    void noteVerified(const QString& peer, const PeerCandidate& candidate);
    bool isVerified(const QString& peer, const PeerCandidate& candidate) const;

    // Learned endpoints on loopback or link-local addresses are dropped:
    // no device advertises those, and trying them would send this device's
    // password to its own local services.
    void noteDirectEndpoints(const QString& peer, const QStringList& endpoints);
    void noteDiscoveredEndpoint(const QString& peer, const QString& endpoint);
    // An empty authority: the bridge went away.
    void noteBridgeEndpoint(const QString& peer, const QString& authority);
    // This device's own addresses changed: all health is forgotten.
    void noteNetworkChanged();
    void importEndpoints(const QMap<QString, QStringList>& endpoints);
    QMap<QString, QStringList> exportEndpoints() const { return _endpoints; }

    // The stored form ("fs_direct_eps"): a JSON object of peer to endpoint
    // list. Unreadable text, non-text keys and items, and empty lists give
    // nothing; no peers give "".
    static QMap<QString, QStringList> endpointsFromText(const QString& text);
    static QString endpointsToText(const QMap<QString, QStringList>& endpoints);
    // Whether `endpoint` ("host:port" or "t:host:port") is on 127.0.0.0/8
    // or 169.254.0.0/16.
    static bool isLocalOnlyEndpoint(const QString& endpoint);

    static constexpr qint64 kUnknownRttMs = 1048576;
    static constexpr int kMissesBeforePause = 3;
    static constexpr int kPausePasses = 10;

private:
    struct Health {
        int failures = 0;
        std::optional<qint64> backoffUntil;
        std::optional<qint64> rttMs;
        bool verified = false;
    };

    static QString healthKey(const QString& peer, const QString& candidateKey);
    bool backingOff(const QString& peer, const QString& candidateKey) const;
    void forgetHealth(const QString& peer, const QString& candidateKey);
    void forgetHealthOfPrefix(const QString& peer, const QStringList& prefixes);
    static qint64 backoffFor(int failuresBefore);

    const Clock& _clock;
    QMap<QString, QStringList> _endpoints;
    QMap<QString, Health> _health;
    QMap<QString, QString> _bridges;
    QMap<PeerRoute, int> _routeHits;
    int _directPause = 0;
    int _directMisses = 0;
};

} // namespace orbvane
