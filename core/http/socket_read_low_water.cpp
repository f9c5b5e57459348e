/*
 * Sets how many bytes must wait in the kernel before the socket counts as readable, and falls back
 * to one when a single-shot timer runs out.
 */
#include "core/http/socket_read_low_water.h"

#include <QTcpSocket>

#include <algorithm>

#include <sys/socket.h>

namespace orbvane {

SocketReadLowWater::SocketReadLowWater(QTcpSocket& socket) : _socket(socket)
{
    _guard.setSingleShot(true);
    _guard.setInterval(kGuardMs);
    QObject::connect(&_guard, &QTimer::timeout, [this] { set(1); });
}

// With a cap of 65536, 1000 bytes to come give a mark of 1000, and 0 gives 1. The cap must be at
// least 1.
void SocketReadLowWater::expect(qint64 stillToCome, qint64 cap)
{
    set(static_cast<int>(std::clamp<qint64>(stillToCome, 1, cap)));
    if (_bytes > 1)
        _guard.start();
    else
        _guard.stop();
}

void SocketReadLowWater::reset()
{
    _guard.stop();
    set(1);
}

void SocketReadLowWater::set(int bytes)
{
    const auto descriptor = _socket.socketDescriptor();
    if (bytes == _bytes || descriptor < 0)
        return;
    _bytes = bytes;
    ::setsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_RCVLOWAT, &bytes, sizeof bytes);
}

} // namespace orbvane
