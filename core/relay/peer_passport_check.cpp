/*
 * Decides whether credentials may go over a way, using the store as its memory. An unverified
 * direct or tunnel way is probed once, and the outcome is written back as a verified mark or as a
 * failure that starts its back-off.
 */
#include "core/relay/peer_passport_check.h"

#include "core/relay/lan_peer_discovery.h"
#include "core/relay/peer_candidate_store.h"

#include <QUrl>

namespace orbvane {

PeerPassportCheck::PeerPassportCheck(PeerCandidateStore& store, Probe probe) : _store(store), _probe(std::move(probe))
{
}

PeerPassportCheck::Probe PeerPassportCheck::defaultProbe()
{
    return [](QString target, QString token) {
        return LanPeerDiscovery::probePassport(std::move(target), std::move(token));
    };
}

QCoro::Task<bool> PeerPassportCheck::mayAuthenticate(QString peer, PeerCandidate candidate, QString token)
{
    if (!candidate.needsPassport() || _store.isVerified(peer, candidate))
        co_return true;
    std::optional<QString> identity;
    if (!token.isEmpty() && !peer.isEmpty()) {
        auto probing = _probe(QUrl(candidate.baseUrl).authority(), token);
        identity = co_await std::move(probing);
    }
    // With an empty token or peer no probe runs and the identity stays unset; an unset optional
    // equals no string, so the way is refused.
    if (identity != token + '/' + peer) {
        _store.noteFailure(peer, candidate);
        co_return false;
    }
    _store.noteVerified(peer, candidate);
    co_return true;
}

} // namespace orbvane
