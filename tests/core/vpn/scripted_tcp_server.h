#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QTcpServer>

#include <functional>
#include <memory>

class QTcpSocket;

namespace orbvane::test {

// A local TCP peer (127.0.0.1, a free port) that plays each accepted
// connection through a coroutine: a SOCKS server that answers as scripted,
// a silent one, a plain listener.
class ScriptedTcpServer {
public:
    using Script = std::function<QCoro::Task<void>(QTcpSocket& socket)>;

    explicit ScriptedTcpServer(Script script = {});
    ~ScriptedTcpServer();

    quint16 port() const { return _server.serverPort(); }
    int accepted() const { return _accepted; }

    // A port where nothing listens (bound once, then released).
    static quint16 freePort();
    // Exactly n bytes from the socket, or what came before it closed.
    static QCoro::Task<QByteArray> readExactly(QTcpSocket& socket, qsizetype n);
    // Bytes up to and including the first "\r\n\r\n".
    static QCoro::Task<QByteArray> readHead(QTcpSocket& socket);
    static QCoro::Task<void> write(QTcpSocket& socket, QByteArray bytes);

private:
    QTcpServer _server;
    Script _script;
    int _accepted = 0;
};

} // namespace orbvane::test
