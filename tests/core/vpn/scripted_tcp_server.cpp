#include "tests/core/vpn/scripted_tcp_server.h"

#include <QCoroAbstractSocket>
#include <QCoroIODevice>
#include <QTcpSocket>

namespace orbvane::test {

namespace {

QCoro::Task<void> play(ScriptedTcpServer::Script script, QTcpSocket* socket)
{
    auto playing = script(*socket);
    co_await std::move(playing);
    socket->deleteLater();
}

} // namespace

ScriptedTcpServer::ScriptedTcpServer(Script script) : _script(std::move(script))
{
    _server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
        while (QTcpSocket* socket = _server.nextPendingConnection()) {
            ++_accepted;
            socket->setParent(&_server);
            if (_script)
                play(_script, socket);
        }
    });
}

ScriptedTcpServer::~ScriptedTcpServer() = default;

quint16 ScriptedTcpServer::freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QCoro::Task<QByteArray> ScriptedTcpServer::readExactly(QTcpSocket& socket, qsizetype n)
{
    QByteArray bytes;
    while (bytes.size() < n) {
        if (socket.bytesAvailable() == 0) {
            if (socket.state() != QAbstractSocket::ConnectedState)
                break;
            auto ready = qCoro(socket).waitForReadyRead(std::chrono::milliseconds(5000));
            if (!co_await std::move(ready))
                break;
        }
        bytes += socket.read(n - bytes.size());
    }
    co_return bytes;
}

QCoro::Task<QByteArray> ScriptedTcpServer::readHead(QTcpSocket& socket)
{
    QByteArray bytes;
    while (!bytes.contains("\r\n\r\n")) {
        auto one = readExactly(socket, 1);
        const QByteArray next = co_await std::move(one);
        if (next.isEmpty())
            break;
        bytes += next;
    }
    co_return bytes;
}

QCoro::Task<void> ScriptedTcpServer::write(QTcpSocket& socket, QByteArray bytes)
{
    socket.write(bytes);
    socket.flush();
    co_return;
}

} // namespace orbvane::test
