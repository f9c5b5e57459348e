#include "runner/single_instance.h"

#include "runner/runner_log_category.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace orbvane {
namespace {

const QByteArray kReopen = QByteArrayLiteral("reopen\n");
// "open " and the link's encoded form: it holds no blank or line break.
const QByteArray kOpen = QByteArrayLiteral("open ");
// The longest request line taken; a longer one is dropped unread.
constexpr qint64 kMaxRequest = 8192;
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

SingleInstance::Claim SingleInstance::claim(const QUrl& link)
{
    // Asking first matters: listening with access options replaces an
    // existing socket instead of failing on it.
    if (notifyRunning(link))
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

bool SingleInstance::notifyRunning(const QUrl& link) const
{
    // Runs before the event loop of a process that is about to end, so the
    // socket's own blocking waits are fine here.
    QLocalSocket socket;
    socket.connectToServer(_serverName);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    const QByteArray encoded = link.toEncoded();
    socket.write(link.isValid() && !link.isEmpty() && encoded.size() < kMaxRequest - kOpen.size()
                     ? kOpen + encoded + '\n'
                     : kReopen);
    if (!socket.waitForBytesWritten(kConnectTimeoutMs))
        return false;
    socket.disconnectFromServer();
    return true;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket* socket = _server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
    }
}

void SingleInstance::readRequest(QLocalSocket* socket)
{
    // Only the two requests are understood; anything else is dropped.
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() >= kMaxRequest)
            socket->abort();
        return;
    }
    const QByteArray line = socket->readLine(kMaxRequest);
    socket->disconnectFromServer();
    if (line == kReopen) {
        emit reopenRequested();
        return;
    }
    if (!line.startsWith(kOpen) || !line.endsWith('\n'))
        return;
    const QUrl link = QUrl::fromEncoded(line.mid(kOpen.size()).chopped(1), QUrl::StrictMode);
    if (!link.isValid() || link.isEmpty())
        return;
    emit reopenRequested();
    emit linkReceived(link);
}

} // namespace orbvane
