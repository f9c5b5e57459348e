#include "core/relay/bridge_frames.h"

namespace orbvane {

QList<QByteArray> splitBridgeChunks(const QByteArray& bytes)
{
    QList<QByteArray> chunks;
    for (qsizetype at = 0; at < bytes.size(); at += kBridgeChunkBytes)
        chunks.append(bytes.mid(at, kBridgeChunkBytes));
    return chunks;
}

bool isRequestHopHeader(const QByteArray& lower)
{
    return lower == "connection" || lower == "keep-alive" || lower == "upgrade" || lower == "proxy-connection" ||
           lower == "te" || lower == "transfer-encoding" || lower == "host";
}

} // namespace orbvane
