#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QDeadlineTimer>

class QAbstractSocket;

namespace orbvane {

// Reads exact lengths from one connected socket: bytes beyond a read stay
// buffered for the next. One read at a time.
class SocketReader {
public:
    explicit SocketReader(QAbstractSocket& socket);

    // Exactly n bytes. Throws AppError "socket closed" when the peer ends
    // the stream first, the socket's error text on an error, "timed out"
    // when the deadline passes.
    QCoro::Task<QByteArray> read(qsizetype n, QDeadlineTimer deadline);

private:
    QAbstractSocket& _socket;
    QByteArray _buffer;
};

} // namespace orbvane
