#include "runner/single_instance.h"

#include "core/util/private_temp_folder.h"
#include "runner/runner_log_category.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/socket.h>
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
    // The temporary folder is shared by every user: a socket there could be
    // another user's, listening first to be handed our links.
    const QString folder = privateFolder(QDir::tempPath());
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("halvora-connect.sock"));
}

QString SingleInstance::privateFolder(const QString& tempPath)
{
    const QString folder = PrivateTempFolder::locate(QString(), tempPath, QStringLiteral("halvora-connect"));
    if (folder.isEmpty())
        qCWarning(lcRunner, "[single-instance] no private folder can be made in %s; running alone",
                  qPrintable(tempPath));
    return folder;
}

bool SingleInstance::peerIsThisUser(qintptr descriptor)
{
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    return ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           size == sizeof(credentials) && credentials.uid == getuid();
}

SingleInstance::SingleInstance(QString serverName, QObject* parent)
    : QObject(parent), _serverName(std::move(serverName))
{
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Claim SingleInstance::claim(const QUrl& link)
{
    if (_serverName.isEmpty())
        return Claim::Unavailable;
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
    // A listener of another user is no instance of ours: it gets nothing,
    // and this process goes on to listen itself.
    if (!peerIsThisUser(socket.socketDescriptor())) {
        qCWarning(lcRunner, "[single-instance] %s is held by another user", qPrintable(_serverName));
        socket.abort();
        return false;
    }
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
        if (!peerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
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
