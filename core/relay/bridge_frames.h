#pragma once

#include <QByteArray>
#include <QList>

namespace orbvane {

// Body chunks on the peer bridge are cut to this size so one large transfer
// does not hold the channel's buffer.
constexpr qsizetype kBridgeChunkBytes = 65536;

QList<QByteArray> splitBridgeChunks(const QByteArray& bytes);

// Request headers (lower case) not carried over the bridge: the hop-by-hop
// ones and Host, which the far end sets for its own server.
bool isRequestHopHeader(const QByteArray& lower);

} // namespace orbvane
