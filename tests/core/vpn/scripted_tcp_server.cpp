/*
 * Accepts connections on a local port and plays a script, a coroutine, against each one. The
 * scripts talk to the socket through readExactly, readHead and write, which suspend while they
 * wait for the peer. When the server is destroyed it marks its remaining sockets as orphaned and
 * aborts them; the helpers look at that mark and park the script instead of returning to it.
 */
#include "tests/core/vpn/scripted_tcp_server.h"

#include <QCoroAbstractSocket>
#include <QCoroIODevice>
#include <QTcpSocket>

#include <coroutine>

namespace orbvane::test {

namespace {

// The mark is kept on the socket because the static helpers know only the socket, not the server.
const char* const kOrphaned = "orbvaneScriptOrphaned";

bool orphaned(const QTcpSocket& socket)
{
    return socket.property(kOrphaned).toBool();
}

// Suspends for good: the frame of a script whose server is gone is left
// unresumed (a small leak in a test run) rather than run on into freed state.
struct NeverResumes {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<>) const noexcept {}
    void await_resume() const noexcept {}
};

QCoro::Task<void> play(ScriptedTcpServer::Script script, QTcpSocket* socket)
{
    // The script is this coroutine's own copy, so what a lambda captured stays alive as long as
    // the task it started.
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
            // Pending sockets are children of the QTcpServer; without this they would be deleted
            // along with it.
            socket->setParent(nullptr);
            _sockets.append(socket);
            if (_script)
                play(_script, socket);
            else
                QObject::connect(&_server, &QObject::destroyed, socket, &QObject::deleteLater);
        }
    });
}

ScriptedTcpServer::~ScriptedTcpServer()
{
    for (const QPointer<QTcpSocket>& socket : std::as_const(_sockets)) {
        if (!socket)
            continue;
        // Set before abort(), whose signals may wake a waiting script that then has to find the
        // mark.
        socket->setProperty(kOrphaned, true);
        socket->abort();
    }
}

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
        // Bytes already buffered are read even after the peer has closed. The result is shorter
        // than n if the connection ends or nothing arrives for 5 seconds.
        if (socket.bytesAvailable() == 0) {
            if (socket.state() != QAbstractSocket::ConnectedState)
                break;
            auto ready = qCoro(socket).waitForReadyRead(std::chrono::milliseconds(5000));
            const bool arrived = co_await std::move(ready);
            if (orphaned(socket))
                co_await NeverResumes{};
            if (!arrived)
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
        // One byte at a time, so that whatever follows the blank line stays in the socket for the
        // next read.
        auto one = readExactly(socket, 1);
        const QByteArray next = co_await std::move(one);
        if (orphaned(socket))
            co_await NeverResumes{};
        if (next.isEmpty())
            break;
        bytes += next;
    }
    co_return bytes;
}

QCoro::Task<void> ScriptedTcpServer::write(QTcpSocket& socket, QByteArray bytes)
{
    if (orphaned(socket))
        co_await NeverResumes{};
    socket.write(bytes);
    socket.flush();
    co_return;
}

} // namespace orbvane::test
