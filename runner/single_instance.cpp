#include "runner/single_instance.h"

#include "runner/runner_log_category.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace orbvane {
namespace {

const QByteArray kReopen = QByteArrayLiteral("reopen\n");
constexpr int kConnectTimeoutMs = 2000;

} // namespace

QString SingleInstance::defaultServerName()
{
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtimeDir.isEmpty() && QDir(runtimeDir).exists())
        return QDir(runtimeDir).filePath(QStringLiteral("halvora-connect.sock"));
    return QDir(QDir::tempPath()).filePath(QStringLiteral("halvora-connect-%1.sock").arg(getuid()));
}

SingleInstance::SingleInstance(QString serverName, QObject* parent)
    : QObject(parent), _serverName(std::move(serverName))
{
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Claim SingleInstance::claim()
{
    // Asking first matters: listening with access options replaces an
    // existing socket instead of failing on it.
    if (notifyRunning())
        return Claim::AlreadyRunning;
    // Nobody answers: no instance runs, or a crashed one left its socket.
    QLocalServer::removeServer(_serverName);
    return listen() ? Claim::First : Claim::Unavailable;
}

bool SingleInstance::listen()
{
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(_serverName)) {
        qCInfo(lcRunner, "[single-instance] cannot listen on %s: %s", qPrintable(_serverName),
               qPrintable(server->errorString()));
        delete server;
        return false;
    }
    _server = server;
    connect(_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return true;
}

bool SingleInstance::notifyRunning() const
{
    // Runs before the event loop of a process that is about to end, so the
    // socket's own blocking waits are fine here.
    QLocalSocket socket;
    socket.connectToServer(_serverName);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    socket.write(kReopen);
    if (!socket.waitForBytesWritten(kConnectTimeoutMs))
        return false;
    socket.disconnectFromServer();
    return true;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket* socket = _server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Only the one request is understood; anything else is dropped.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kReopen.size())
                    socket->abort();
                return;
            }
            if (socket->readLine(64) == kReopen)
                emit reopenRequested();
            socket->disconnectFromServer();
        });
    }
}

} // namespace orbvane
