/*
 * Converts between a message and its type, id and payload, each function undoing the other.
 */
#include "core/relay/relay_frame.h"

#include <QtEndian>

namespace orbvane {

QByteArray packFrame(RelayFrameType type, quint32 id, const QByteArray& payload)
{
    // The buffer starts uninitialized, so the three writes below must cover it fully: type 4, id
    // 258 and payload "ab" give 04 00 00 01 02 61 62.
    QByteArray bytes(RelayFrame::kHeaderBytes + payload.size(), Qt::Uninitialized);
    bytes[0] = static_cast<char>(type);
    qToBigEndian(id, bytes.data() + 1);
    std::copy(payload.cbegin(), payload.cend(), bytes.begin() + RelayFrame::kHeaderBytes);
    return bytes;
}

std::optional<RelayFrame> unpackFrame(const QByteArray& bytes)
{
    if (bytes.size() < RelayFrame::kHeaderBytes)
        return std::nullopt;
    return RelayFrame{
        .type = static_cast<quint8>(bytes[0]),
        .id = qFromBigEndian<quint32>(bytes.constData() + 1),
        .payload = bytes.mid(RelayFrame::kHeaderBytes),
    };
}

} // namespace orbvane
