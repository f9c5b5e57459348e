#pragma once

#include "core/relay/peer_candidate.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace orbvane {

class PeerCandidateStore;

// Keeps the slot's password from going to whatever answers at a learned
// direct or tunnel address: before the first request with credentials
// there, the server must name itself as the expected device
// ("<token>/<device key>"). Relays and bridges need no check: the relay is
// the service's, and a bridge runs over a link the peer set up through it.
class PeerPassportCheck {
public:
    // The identity of the server at "ip:port" under `token`, or none.
    using Probe = std::function<QCoro::Task<std::optional<QString>>(QString target, QString token)>;

    explicit PeerPassportCheck(PeerCandidateStore& store, Probe probe = defaultProbe());

    // Whether credentials may go to `peer` over `candidate`. A direct or
    // tunnel way is checked once, and stays checked until its health is
    // forgotten; a wrong or missing identity counts as the way's failure.
    QCoro::Task<bool> mayAuthenticate(QString peer, PeerCandidate candidate, QString token);

    static Probe defaultProbe();

private:
    PeerCandidateStore& _store;
    Probe _probe;
};

} // namespace orbvane
