#include "core/http/http_server.h"

#include <QTcpSocket>
#include <QTimer>

namespace orbvane {

HttpServer::HttpServer(HttpHandler handler, QObject* parent) : QObject(parent), _handler(std::move(handler))
{
    connect(&_server, &QTcpServer::newConnection, this, &HttpServer::acceptPending);
    // Qt stops accepting for good after a failed accept (out of file
    // descriptors, a connection aborted in the queue); a file server must
    // come back once the cause has passed.
    connect(&_server, &QTcpServer::acceptError, this, [this] {
        QTimer::singleShot(kAcceptRetryMs, this, [this] {
            if (_server.isListening())
                _server.resumeAccepting();
        });
    });
}

HttpServer::~HttpServer()
{
    close();
}

bool HttpServer::listen(const QHostAddress& address, quint16 port)
{
    return _server.listen(address, port);
}

void HttpServer::close()
{
    _server.close();
    const auto connections = std::exchange(_connections, {});
    for (const auto& connection : connections) {
        if (!connection)
            continue;
        // A connection still serving a request outlives the server; it
        // deletes itself once its handler has seen the closed socket.
        connection->setParent(nullptr);
        connection->abort();
    }
}

int HttpServer::openConnections() const
{
    int count = 0;
    for (const auto& connection : _connections)
        if (connection && !connection->isClosed())
            ++count;
    return count;
}

void HttpServer::acceptPending()
{
    while (QTcpSocket* socket = _server.nextPendingConnection()) {
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto* connection = new HttpConnection(socket, _handler, _limits, this);
        _connections.removeIf([](const auto& c) { return c.isNull(); });
        _connections.append(connection);
    }
}

} // namespace orbvane
