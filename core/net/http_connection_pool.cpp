/*
 * Holds idle sockets in one vector, each with its origin and a deadline, the latest given at the
 * back. give() appends and take() searches from the back, passing ownership to the caller. Nothing
 * runs on a timer, so a stale socket stays until a later call meets it or the pool ends.
 */
#include "core/net/http_connection_pool.h"

#include <QSslSocket>

#include <algorithm>

namespace orbvane {

HttpConnectionPool::HttpConnectionPool() = default;

HttpConnectionPool::~HttpConnectionPool()
{
    for (Idle& idle : _idle)
        idle.socket->abort();
}

QString HttpConnectionPool::originOf(const QUrl& url)
{
    // The port is written out even when the address has none, so an https address without a port
    // and one with port 443 share a key.
    const int port = url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
    return url.scheme() + QLatin1String("://") + url.host(QUrl::FullyEncoded) + QLatin1Char(':') +
           QString::number(port);
}

// A TLS socket only once its handshake is over.
bool HttpConnectionPool::isReady(const QTcpSocket& socket)
{
    const auto* tls = qobject_cast<const QSslSocket*>(&socket);
    return !tls || tls->mode() == QSslSocket::UnencryptedMode || tls->isEncrypted();
}

std::unique_ptr<QTcpSocket> HttpConnectionPool::take(const QUrl& url)
{
    const QString origin = originOf(url);
    // The most recently used first: the likeliest to be still open.
    while (true) {
        const auto found =
            std::find_if(_idle.rbegin(), _idle.rend(), [&](const Idle& idle) { return idle.origin == origin; });
        if (found == _idle.rend())
            return {};
        std::unique_ptr<QTcpSocket> socket = std::move(found->socket);
        const bool expired = found->expires.hasExpired();
        // A reverse iterator's base() lies one past its entry, so next() is needed for erase() to
        // hit the entry found.
        _idle.erase(std::next(found).base());
        // A server that closed the connection, or sent anything, while it was
        // idle has ended it.
        if (!expired && socket->state() == QAbstractSocket::ConnectedState && socket->bytesAvailable() == 0 &&
            isReady(*socket))
            return socket;
        socket->abort();
    }
}

void HttpConnectionPool::give(const QUrl& url, std::unique_ptr<QTcpSocket> socket)
{
    const QString origin = originOf(url);
    std::erase_if(_idle, [](const Idle& idle) { return idle.expires.hasExpired(); });
    const auto same =
        std::count_if(_idle.begin(), _idle.end(), [&](const Idle& idle) { return idle.origin == origin; });
    // Expired entries were dropped above and take no place; with eight left for this origin, a
    // ninth socket is closed.
    if (size_t(same) >= kMaxIdlePerOrigin) {
        socket->abort();
        return;
    }
    _idle.push_back(Idle{origin, std::move(socket), QDeadlineTimer(kIdleMs)});
}

} // namespace orbvane
