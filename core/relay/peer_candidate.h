#pragma once

#include "core/relay/peer_route.h"

#include <QString>

namespace orbvane {

// One way to reach a peer's file server: its route, the base URL requests
// go to, and the key its health is kept under ("direct:10.0.0.5:8080",
// "tunnel:10.66.0.2:8080", "bridge:127.0.0.1:5000", "relay:relay.host").
struct PeerCandidate {
    PeerRoute route = PeerRoute::relay;
    QString baseUrl;
    QString key;

    friend bool operator==(const PeerCandidate&, const PeerCandidate&) = default;

    // key + " → " + base URL.
    QString toString() const;
    // Requests over it reach whatever answers at a learned address, so the
    // device's identity is checked before any password goes there.
    bool needsPassport() const { return route == PeerRoute::direct || route == PeerRoute::tunnel; }
};

} // namespace orbvane
