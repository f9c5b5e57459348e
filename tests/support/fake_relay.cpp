/*
 * Accepts TLS connections and sorts them by request target: route() peeks at the head, passes
 * agent upgrades to the WebSocket server and answers the rest from the scripted table. Either way
 * the target is recorded first. The constructor installs the test CA and loads the certificate, so
 * listen() only has to bind. All of it runs on signals, so the thread needs a running event loop.
 */
#include "tests/support/fake_relay.h"

#include "core/http/http_response.h"
#include "tests/support/test_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QWebSocket>

#include <stdexcept>

namespace orbvane::test {

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

} // namespace

QString FakeRelay::trustTestCa()
{
    // The initialiser runs once; if it throws, nothing is stored and the next call tries again.
    // The process id in the folder name keeps test processes running side by side apart.
    static const QString folder = [] {
        const QString dir =
            QDir::temp().filePath(QStringLiteral("orbvane-test-ca-%1").arg(QCoreApplication::applicationPid()));
        const int rc = QProcess::execute(QString::fromStdString(testsDir() + "/support/make-test-ca.sh"), {dir});
        if (rc != 0)
            throw std::runtime_error("make-test-ca.sh failed");
        // A new default reaches only sockets set up afterwards, so this must run before a test
        // makes its client sockets.
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.addCaCertificates(QSslCertificate::fromData(readFile(dir + "/ca.pem")));
        QSslConfiguration::setDefaultConfiguration(conf);
        std::atexit([] {
            QDir(QDir::temp().filePath(QStringLiteral("orbvane-test-ca-%1").arg(QCoreApplication::applicationPid())))
                .removeRecursively();
        });
        return dir;
    }();
    return folder;
}

FakeRelay::FakeRelay() : _upgrades(QStringLiteral("fake relay"), QWebSocketServer::NonSecureMode)
{
    const QString dir = trustTestCa();
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(QSslCertificate(readFile(dir + "/cert.pem")));
    conf.setPrivateKey(QSslKey(readFile(dir + "/key.pem"), QSsl::Rsa));
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    _server.setSslConfiguration(conf);
    connect(&_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* socket = _server.nextPendingConnection()) {
            auto* tls = static_cast<QSslSocket*>(socket);
            // The head may come in pieces, so route() runs again on each arrival. The direct call
            // covers bytes that came before this connection was made.
            connect(tls, &QIODevice::readyRead, this, [this, tls] { route(tls); });
            route(tls);
        }
    });
    connect(&_upgrades, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket* agent = _upgrades.nextPendingConnection()) {
            _agents.append(agent);
            connect(agent, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray& message) {
                _received.append(message);
                emit messageReceived();
            });
            // Deletion clears the QPointer in _agents, which is how agents() comes to skip agents
            // that have left.
            connect(agent, &QWebSocket::disconnected, agent, &QObject::deleteLater);
            emit agentConnected();
        }
    });
}

FakeRelay::~FakeRelay()
{
    close();
}

bool FakeRelay::listen(quint16 port)
{
    if (!_server.listen(QHostAddress::LocalHost, port))
        return false;
    _port = _server.serverPort();
    return true;
}

void FakeRelay::close()
{
    _server.close();
    dropAgents();
}

QList<QWebSocket*> FakeRelay::agents() const
{
    QList<QWebSocket*> live;
    for (const auto& agent : _agents)
        if (agent)
            live.append(agent);
    return live;
}

void FakeRelay::dropAgents()
{
    for (const auto& agent : _agents)
        if (agent)
            agent->abort();
    _agents.clear();
}

void FakeRelay::route(QSslSocket* socket)
{
    // Peeking leaves the bytes in the socket, because handleConnection() has to read the upgrade
    // request itself.
    const QByteArray head = socket->peek(64 * 1024);
    if (!head.contains("\r\n\r\n"))
        return;
    // From here the socket has a new owner or an answer on its way; more data must not route it a
    // second time.
    socket->disconnect(this);
    const QByteArray target = head.left(head.indexOf("\r\n")).split(' ').value(1);
    _targets.append(target);
    if (target.startsWith("/fs-agent")) {
        _upgrades.handleConnection(socket);
        return;
    }
    socket->read(head.indexOf("\r\n\r\n") + 4);
    // The query is cut off for the lookup only: "/a?b=1" is answered as "/a", while targets()
    // keeps the full text.
    const QByteArray path = target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
    const Answer answer = _answers.value(path, {404, "ok"});
    if (answer.status == 0)
        return;
    socket->write("HTTP/1.1 " + QByteArray::number(answer.status) + " " + httpReasonPhrase(answer.status) +
                  "\r\nContent-Length: " + QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n" +
                  answer.body);
    connect(socket, &QSslSocket::bytesWritten, socket, [socket] {
        if (socket->bytesToWrite() == 0)
            socket->disconnectFromHost();
    });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
}

} // namespace orbvane::test
