#include "core/vpn/socket_reader.h"

#include "core/util/app_error.h"

#include <QAbstractSocket>
#include <QCoroAbstractSocket>

namespace orbvane {

SocketReader::SocketReader(QAbstractSocket& socket) : _socket(socket) {}

QCoro::Task<QByteArray> SocketReader::read(qsizetype n, QDeadlineTimer deadline)
{
    for (;;) {
        _buffer += _socket.readAll();
        if (_buffer.size() >= n) {
            QByteArray bytes = _buffer.left(n);
            _buffer.remove(0, n);
            co_return bytes;
        }
        if (_socket.state() != QAbstractSocket::ConnectedState) {
            if (_socket.error() == QAbstractSocket::RemoteHostClosedError ||
                _socket.error() == QAbstractSocket::UnknownSocketError)
                throw AppError("socket closed");
            throw AppError(_socket.errorString());
        }
        if (deadline.hasExpired())
            throw AppError("timed out");
        auto ready =
            qCoro(_socket).waitForReadyRead(std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime())));
        co_await std::move(ready);
    }
}

} // namespace orbvane
