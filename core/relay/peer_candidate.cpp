/*
 * Joins a candidate's health key and base URL into display text.
 */
#include "core/relay/peer_candidate.h"

namespace orbvane {

QString PeerCandidate::toString() const
{
    return key + QStringLiteral(" → ") + baseUrl;
}

} // namespace orbvane
