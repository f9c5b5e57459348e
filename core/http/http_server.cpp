#include "core/http/http_server.h"

#include "core/http/http_response.h"
#include "core/util/log_categories.h"

#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

namespace orbvane {

HttpServer::HttpServer(HttpHandler handler, QObject* parent) : QObject(parent), _handler(std::move(handler))
{
    connect(&_server, &QTcpServer::newConnection, this, &HttpServer::acceptPending);
    // Qt stops accepting for good after a failed accept (out of file
    // descriptors, a connection aborted in the queue); a file server must
    // come back once the cause has passed. One retry at a time: the queued
    // client stays queued meanwhile, and the loop never spins on accepts
    // that cannot succeed.
    _acceptRetry.setSingleShot(true);
    _acceptRetry.setInterval(kAcceptRetryMs);
    connect(&_acceptRetry, &QTimer::timeout, this, &HttpServer::resumeAccepting);
    connect(&_server, &QTcpServer::acceptError, this, [this] {
        qCWarning(lcHttp, "accepting a connection failed (%s); trying again in %d ms",
                  qPrintable(_server.errorString()), kAcceptRetryMs);
        _acceptRetry.start();
    });
}

void HttpServer::resumeAccepting()
{
    if (_server.isListening())
        _server.resumeAccepting();
}

HttpServer::~HttpServer()
{
    close();
}

void HttpServer::setLimits(const HttpLimits& limits)
{
    _limits = limits;
    _budget->setLimit(limits.maxUnsentTotal);
}

bool HttpServer::listen(const QHostAddress& address, quint16 port)
{
    return _server.listen(address, port);
}

void HttpServer::close()
{
    _server.close();
    _connections.clear();
    // A connection still serving a request outlives the server; it deletes
    // itself once its handler has seen the closed socket. That holds as well
    // for one whose client already left (the list keeps open ones only): as
    // a child it would go with the server under its running handler.
    const auto connections = findChildren<HttpConnection*>(Qt::FindDirectChildrenOnly);
    for (HttpConnection* connection : connections) {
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
        _connections.removeIf([](const auto& c) { return c.isNull() || c->isClosed(); });
        if (_connections.size() >= _limits.maxConnections && !dropLongestLateHead()) {
            refuse(socket);
            continue;
        }
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto* connection = new HttpConnection(socket, _handler, _limits, _budget, this);
        // A closed connection frees the descriptor a failed accept lacked.
        connect(connection, &HttpConnection::closed, this, &HttpServer::resumeAccepting);
        _connections.append(connection);
    }
}

bool HttpServer::dropLongestLateHead()
{
    HttpConnection* longest = nullptr;
    for (const auto& connection : _connections)
        if (connection && connection->awaitsLateHead() &&
            (!longest || connection->headWaitSince() < longest->headWaitSince()))
            longest = connection;
    if (!longest)
        return false;
    longest->abort();
    _connections.removeIf([](const auto& c) { return c.isNull() || c->isClosed(); });
    return true;
}

namespace {

QByteArray busyAnswer(int retryAfterSecs)
{
    const QByteArray body = "too many connections, try again later\n";
    return "HTTP/1.1 503 " + httpReasonPhrase(503) +
           "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nRetry-After: " + QByteArray::number(retryAfterSecs) + "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

void HttpServer::refuse(QTcpSocket* socket)
{
    socket->setParent(this);
    // Closing with the client's request still unread would answer it with a
    // reset, which can destroy the 503 before the client reads it: the
    // request is read and dropped, the answer ends with a half close, and
    // the socket goes once the client has closed too (or after a short
    // wait, so a silent client cannot keep it).
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->skip(socket->bytesAvailable()); });
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
        if (socket->bytesToWrite() == 0)
            ::shutdown(static_cast<int>(socket->socketDescriptor()), SHUT_WR);
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(kRefusedLingerMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    socket->write(busyAnswer(_limits.retryAfterSecs));
}

} // namespace orbvane
