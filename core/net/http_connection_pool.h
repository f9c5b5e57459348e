#pragma once

#include <QDeadlineTimer>
#include <QString>
#include <QTcpSocket>
#include <QUrl>

#include <memory>
#include <vector>

namespace orbvane {

// The idle connections of HttpClient's direct path, kept open between its
// requests to one origin (scheme, host and port) so that each request does
// not pay for a new connection and, with TLS, a new handshake. An "https"
// origin's sockets are QSslSockets, set up for TLS. A connection
// idle for longer than kIdleMs, or one its server has closed, is dropped
// instead of handed out. Private to core/net.
class HttpConnectionPool {
public:
    HttpConnectionPool();
    ~HttpConnectionPool();
    HttpConnectionPool(const HttpConnectionPool&) = delete;
    HttpConnectionPool& operator=(const HttpConnectionPool&) = delete;

    // An idle connection to the origin of `url`, or null.
    std::unique_ptr<QTcpSocket> take(const QUrl& url);
    // Keeps `socket`, connected to the origin of `url` and done with its
    // last exchange, for the next request there.
    void give(const QUrl& url, std::unique_ptr<QTcpSocket> socket);

    static constexpr int kIdleMs = 30'000;
    static constexpr size_t kMaxIdlePerOrigin = 8;

private:
    struct Idle {
        QString origin;
        std::unique_ptr<QTcpSocket> socket;
        QDeadlineTimer expires;
    };

    static QString originOf(const QUrl& url);
    static bool isReady(const QTcpSocket& socket);

    std::vector<Idle> _idle;
};

} // namespace orbvane
