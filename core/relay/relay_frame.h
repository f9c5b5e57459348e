#pragma once

#include <QByteArray>

#include <optional>

namespace orbvane {

// The frame type byte of the relay socket and of the peer bridge's data
// channel. Values are fixed by the relay protocol.
enum class RelayFrameType : quint8 {
    requestHead = 1,
    requestBody = 2,
    requestEnd = 3,
    responseHead = 4,
    responseBody = 5,
    responseEnd = 6,
    responseError = 7,
    wake = 9,
    p2pSignal = 10,
};

// One message on the relay socket or the data channel: a type byte, a
// big-endian 32-bit request id, then the payload. The message length
// delimits the payload.
struct RelayFrame {
    quint8 type = 0;
    quint32 id = 0;
    QByteArray payload;

    static constexpr qsizetype kHeaderBytes = 5;
};

QByteArray packFrame(RelayFrameType type, quint32 id, const QByteArray& payload = {});
// Nothing for a message shorter than the header; the type is left raw so a
// receiver can ignore types it does not know.
std::optional<RelayFrame> unpackFrame(const QByteArray& bytes);

} // namespace orbvane
