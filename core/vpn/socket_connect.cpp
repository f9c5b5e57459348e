#include "core/vpn/socket_connect.h"

#include "core/util/async_gate.h"

#include <QAbstractSocket>
#include <QTimer>

namespace orbvane {

QCoro::Task<bool> connectWithin(QAbstractSocket& socket, QString host, int port, std::chrono::milliseconds limit)
{
    if (port <= 0 || port > 65535)
        co_return false;
    // A refused connection ends the wait at once; waiting only for
    // connected() would hold every refused probe for its whole limit.
    AsyncGate settled;
    QObject::connect(&socket, &QAbstractSocket::connected, &settled, &AsyncGate::open);
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &settled, &AsyncGate::open);
    QTimer::singleShot(limit, &settled, &AsyncGate::open);
    socket.connectToHost(host, quint16(port));
    auto waiting = settled.wait();
    co_await std::move(waiting);
    if (socket.state() == QAbstractSocket::ConnectedState)
        co_return true;
    socket.abort();
    co_return false;
}

} // namespace orbvane
