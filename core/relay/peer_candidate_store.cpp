/*
 * Turns learned addresses into an ordered list of ways to reach a peer and lets reported outcomes
 * reshape later lists. Health lives in one map keyed by peer and candidate key, so candidatesFor
 * reads the same entry that noteSuccess, noteFailure and noteVerified write for a candidate. A
 * pass asks for candidates, reports how each attempt went, and ends with notePassResult, which
 * alone moves the pause counters. Learning a changed address drops the health kept for it,
 * including its verified mark, so back-off and identity never carry over from an earlier state.
 */
#include "core/relay/peer_candidate_store.h"

#include "core/util/clock.h"
#include "core/util/json_text.h"

#include <QHostAddress>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace orbvane {
namespace {

// Marks a tunnel in the endpoint lists; it is cut off before the address goes into a URL or a key.
const QString kTunnelPrefix = QStringLiteral("t:");

QString relayKey(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    const QString host = parsed.isValid() ? parsed.host() : QString();
    return QStringLiteral("relay:") + (host.isEmpty() ? url : host);
}

PeerCandidate endpointCandidate(const QString& endpoint)
{
    if (endpoint.startsWith(kTunnelPrefix)) {
        const QString address = endpoint.mid(kTunnelPrefix.size());
        return {PeerRoute::tunnel, "http://" + address + '/', "tunnel:" + address};
    }
    return {PeerRoute::direct, "http://" + endpoint + '/', "direct:" + endpoint};
}

QStringList withoutLocalOnly(const QStringList& endpoints)
{
    QStringList kept;
    for (const QString& endpoint : endpoints)
        if (!PeerCandidateStore::isLocalOnlyEndpoint(endpoint))
            kept.append(endpoint);
    return kept;
}

} // namespace

PeerCandidateStore::PeerCandidateStore(const Clock& clock) : _clock(clock) {}

QString PeerCandidateStore::healthKey(const QString& peer, const QString& candidateKey)
{
    return peer + '|' + candidateKey;
}

// A way without a health entry is free to try. Expiry is just a time comparison: the failure count
// survives it, so the next failure waits longer still.
bool PeerCandidateStore::backingOff(const QString& peer, const QString& candidateKey) const
{
    const auto it = _health.constFind(healthKey(peer, candidateKey));
    return it != _health.cend() && it->backoffUntil && *it->backoffUntil > _clock.nowMs();
}

QList<PeerCandidate> PeerCandidateStore::candidatesFor(const QString& peer, const QStringList& relayUrls) const
{
    QList<PeerCandidate> candidates;
    if (!directPaused()) {
        for (const QString& endpoint : _endpoints.value(peer)) {
            auto candidate = endpointCandidate(endpoint);
            if (!backingOff(peer, candidate.key))
                candidates.append(std::move(candidate));
        }
        // An unmeasured way counts as 1048576 ms, so one measured at 40 ms goes ahead of it.
        const auto rtt = [&](const PeerCandidate& candidate) {
            return _health.value(healthKey(peer, candidate.key)).rttMs.value_or(kUnknownRttMs);
        };
        // Route comes first, so a slow direct way still precedes a fast tunnel. The sort must be
        // stable: ways with equal times keep their learned order, which puts a freshly discovered
        // endpoint in front.
        std::stable_sort(candidates.begin(), candidates.end(), [&](const PeerCandidate& a, const PeerCandidate& b) {
            if (a.route != b.route)
                return a.route < b.route;
            return rtt(a) < rtt(b);
        });
        // Appended after the sort, so the bridge follows the direct and tunnel ways whatever its
        // measured time.
        const QString bridge = _bridges.value(peer);
        if (!bridge.isEmpty()) {
            PeerCandidate candidate{PeerRoute::bridge, "http://" + bridge + '/', "bridge:" + bridge};
            if (!backingOff(peer, candidate.key))
                candidates.append(std::move(candidate));
        }
    }
    // Remembers the first relay in back-off, to be offered if no other relay qualifies. With
    // relays A and B both backing off the result ends with A; with just A backing off it ends with
    // B.
    std::optional<PeerCandidate> firstSetAside;
    bool relayAdded = false;
    for (const QString& url : relayUrls) {
        PeerCandidate candidate{PeerRoute::relay, url, relayKey(url)};
        if (backingOff(peer, candidate.key)) {
            if (!firstSetAside)
                firstSetAside = std::move(candidate);
            continue;
        }
        candidates.append(std::move(candidate));
        relayAdded = true;
    }
    if (firstSetAside && !relayAdded)
        candidates.append(*firstSetAside);
    return candidates;
}

// Takes the failure count from before the current one: 0 gives 60000 ms, 2 gives 900000 ms, and 3
// or more stay at 1800000 ms because the index is capped at the last entry.
qint64 PeerCandidateStore::backoffFor(int failuresBefore)
{
    static constexpr qint64 kSeconds[] = {60, 300, 900, 1800};
    return kSeconds[std::min(failuresBefore, 3)] * 1000;
}

void PeerCandidateStore::noteSuccess(const QString& peer, const PeerCandidate& candidate, std::optional<qint64> rttMs,
                                     bool countHit)
{
    Health& health = _health[healthKey(peer, candidate.key)];
    health.failures = 0;
    health.backoffUntil.reset();
    // A success without a measurement keeps the earlier time, so the way holds its place in the
    // order.
    if (rttMs)
        health.rttMs = rttMs;
    if (countHit)
        ++_routeHits[candidate.route];
}

// The measured time is dropped too, so after the back-off the way sorts as unmeasured. The
// verified mark stays, since a failed request says nothing about who answers there.
void PeerCandidateStore::noteFailure(const QString& peer, const PeerCandidate& candidate)
{
    Health& health = _health[healthKey(peer, candidate.key)];
    const int before = health.failures;
    health.failures = before + 1;
    health.rttMs.reset();
    health.backoffUntil = _clock.nowMs() + backoffFor(before);
}

void PeerCandidateStore::notePassResult(int failures, bool reachedDirectly)
{
    // A paused pass just uses up one of the ten and its result is ignored; direct ways were not
    // offered during it.
    if (_directPause > 0) {
        --_directPause;
        return;
    }
    // A pass that used no direct way is no evidence, so it neither adds to the misses nor clears
    // them.
    if (!reachedDirectly)
        return;
    if (failures <= 0) {
        _directMisses = 0;
        return;
    }
    // Misses of 1 and 2 just count; the third sets the pause to 10 and restarts the count, so
    // three new misses are needed after the pause before another begins.
    if (++_directMisses >= kMissesBeforePause) {
        _directPause = kPausePasses;
        _directMisses = 0;
    }
}

// Tunnel and bridge hits count as direct here: the sum covers each route but the relay.
int PeerCandidateStore::directHits() const
{
    return _routeHits.value(PeerRoute::direct) + _routeHits.value(PeerRoute::tunnel) +
           _routeHits.value(PeerRoute::bridge);
}

void PeerCandidateStore::noteVerified(const QString& peer, const PeerCandidate& candidate)
{
    _health[healthKey(peer, candidate.key)].verified = true;
}

bool PeerCandidateStore::isVerified(const QString& peer, const PeerCandidate& candidate) const
{
    return _health.value(healthKey(peer, candidate.key)).verified;
}

void PeerCandidateStore::forgetHealth(const QString& peer, const QString& candidateKey)
{
    _health.remove(healthKey(peer, candidateKey));
}

// Matching on peer, separator and prefix together leaves other peers' entries alone. The loop
// advances through the iterator that erase returns, because the erased one is no longer valid.
void PeerCandidateStore::forgetHealthOfPrefix(const QString& peer, const QStringList& prefixes)
{
    for (auto it = _health.begin(); it != _health.end();) {
        const bool match = std::any_of(prefixes.begin(), prefixes.end(),
                                       [&](const QString& prefix) { return it.key().startsWith(peer + '|' + prefix); });
        it = match ? _health.erase(it) : std::next(it);
    }
}

void PeerCandidateStore::noteDirectEndpoints(const QString& peer, const QStringList& endpoints)
{
    const QStringList kept = withoutLocalOnly(endpoints);
    // An empty or fully filtered list keeps what was known. The comparison includes order, so the
    // same endpoints in a new order replace the list and reset its health.
    if (kept.isEmpty() || _endpoints.value(peer) == kept)
        return;
    _endpoints[peer] = kept;
    forgetHealthOfPrefix(peer, {QStringLiteral("direct:"), QStringLiteral("tunnel:")});
}

void PeerCandidateStore::noteDiscoveredEndpoint(const QString& peer, const QString& endpoint)
{
    if (endpoint.isEmpty() || isLocalOnlyEndpoint(endpoint))
        return;
    // Creates an empty list for a new peer, which the prepend below then fills.
    QStringList& list = _endpoints[peer];
    if (!list.isEmpty() && list.first() == endpoint)
        return;
    // Moves the endpoint to the front without leaving a duplicate. Its health is cleared because a
    // fresh sighting should not stay hidden behind an old back-off.
    list.removeAll(endpoint);
    list.prepend(endpoint);
    forgetHealth(peer, "direct:" + endpoint);
}

void PeerCandidateStore::noteBridgeEndpoint(const QString& peer, const QString& authority)
{
    if (authority.isEmpty()) {
        _bridges.remove(peer);
        forgetHealthOfPrefix(peer, {QStringLiteral("bridge:")});
        return;
    }
    // Repeating the current bridge must not clear its health, or each repeat would cancel a
    // running back-off.
    if (_bridges.value(peer) == authority)
        return;
    _bridges[peer] = authority;
    forgetHealthOfPrefix(peer, {QStringLiteral("bridge:")});
}

void PeerCandidateStore::noteNetworkChanged()
{
    // Endpoints, bridges and a running pause stay; the verified marks go, so direct and tunnel
    // ways are checked again.
    _health.clear();
}

void PeerCandidateStore::importEndpoints(const QMap<QString, QStringList>& endpoints)
{
    for (auto it = endpoints.cbegin(); it != endpoints.cend(); ++it) {
        const QStringList kept = withoutLocalOnly(it.value());
        // Imported lists only fill gaps: a peer that already has endpoints keeps them.
        if (!kept.isEmpty() && _endpoints.value(it.key()).isEmpty())
            _endpoints[it.key()] = kept;
    }
}

QMap<QString, QStringList> PeerCandidateStore::endpointsFromText(const QString& text)
{
    QMap<QString, QStringList> endpoints;
    const auto json = text.isEmpty() ? std::nullopt : parseJson(text);
    if (!json || !json->is_object())
        return endpoints;
    for (const auto& item : json->items()) {
        if (item.key().empty() || !item.value().is_array())
            continue;
        QStringList list;
        for (const auto& value : item.value())
            if (value.is_string() && !value.get<std::string>().empty())
                list.append(fromStd(value.get<std::string>()));
        if (!list.isEmpty())
            endpoints.insert(fromStd(item.key()), list);
    }
    return endpoints;
}

QString PeerCandidateStore::endpointsToText(const QMap<QString, QStringList>& endpoints)
{
    if (endpoints.isEmpty())
        return {};
    auto object = nlohmann::ordered_json::object();
    for (auto it = endpoints.cbegin(); it != endpoints.cend(); ++it) {
        auto list = nlohmann::ordered_json::array();
        for (const QString& endpoint : it.value())
            list.push_back(toStd(endpoint));
        object[toStd(it.key())] = std::move(list);
    }
    return fromStd(object.dump());
}

bool PeerCandidateStore::isLocalOnlyEndpoint(const QString& endpoint)
{
    QString address = endpoint.startsWith(kTunnelPrefix) ? endpoint.mid(kTunnelPrefix.size()) : endpoint;
    // Cuts the port at the last colon; without a colon the whole text is kept.
    address = address.left(address.lastIndexOf(':'));
    bool ok = false;
    const quint32 ip = QHostAddress(address).toIPv4Address(&ok);
    if (!ok)
        return false;
    return (ip >> 24) == 127 || (ip >> 16) == ((169u << 8) | 254u);
}

} // namespace orbvane
