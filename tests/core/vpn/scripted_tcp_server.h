#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QTcpServer>

#include <functional>
#include <memory>

#include <QTcpSocket>

namespace orbvane::test {

// A local TCP peer (127.0.0.1, a free port) that plays each accepted
// connection through a coroutine: a SOCKS server that answers as scripted,
// a silent one, a plain listener.
//
// A script may still be waiting on its socket when the test that made the
// server ends. The server then aborts that socket and marks it orphaned; the
// helpers below never resume a script past an orphaned socket, so no script
// runs on into what its test left behind.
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
    // Not children of the server: a waiting script keeps using its socket
    // after the server is gone, until it reaches a helper.
    QList<QPointer<QTcpSocket>> _sockets;
    int _accepted = 0;
};

} // namespace orbvane::test
