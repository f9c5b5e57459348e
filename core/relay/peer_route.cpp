/*
 * Gives each route its text form; a value outside the enum falls past the switch and yields an
 * empty string.
 */
#include "core/relay/peer_route.h"

namespace orbvane {

QString toString(PeerRoute route)
{
    switch (route) {
    case PeerRoute::direct:
        return QStringLiteral("PeerRoute.direct");
    case PeerRoute::tunnel:
        return QStringLiteral("PeerRoute.tunnel");
    case PeerRoute::bridge:
        return QStringLiteral("PeerRoute.bridge");
    case PeerRoute::relay:
        return QStringLiteral("PeerRoute.relay");
    }
    return {};
}

} // namespace orbvane
