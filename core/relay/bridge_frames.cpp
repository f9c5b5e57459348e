/*
 * Cuts bodies into bridge chunks and picks out request headers that stay behind.
 */
#include "core/relay/bridge_frames.h"

#include "core/http/hop_by_hop.h"

namespace orbvane {

QList<QByteArray> splitBridgeChunks(const QByteArray& bytes)
{
    QList<QByteArray> chunks;
    // 150000 bytes give 65536, 65536 and 18928; empty input gives no chunks.
    for (qsizetype at = 0; at < bytes.size(); at += kBridgeChunkBytes)
        chunks.append(bytes.mid(at, kBridgeChunkBytes));
    return chunks;
}

bool isRequestHopHeader(const QByteArray& lower)
{
    return lower == "host" || isHopByHop(lower);
}

} // namespace orbvane
