#pragma once

#include <QString>

namespace orbvane {

// The ways to reach a peer device's file server, in the order they are
// tried.
enum class PeerRoute { direct, tunnel, bridge, relay };

// "PeerRoute.direct" and so on.
QString toString(PeerRoute route);

} // namespace orbvane
