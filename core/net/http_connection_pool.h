#pragma once

#include <QDeadlineTimer>
#include <QSslSocket>
#include <QString>
#include <QUrl>

#include <memory>
#include <vector>

namespace orbvane {

// The idle connections of HttpClient's direct path, kept open between its
// requests to one origin (scheme, host and port) so that each request does
// not pay for a new connection and, with TLS, a new handshake. A connection
// idle for longer than kIdleMs, or one its server has closed, is dropped
// instead of handed out. Private to core/net.
class HttpConnectionPool {
public:
    HttpConnectionPool();
    ~HttpConnectionPool();
    HttpConnectionPool(const HttpConnectionPool&) = delete;
    HttpConnectionPool& operator=(const HttpConnectionPool&) = delete;

    // An idle connection to the origin of `url`, or null.
    std::unique_ptr<QSslSocket> take(const QUrl& url);
    // Keeps `socket`, connected to the origin of `url` and done with its
    // last exchange, for the next request there.
    void give(const QUrl& url, std::unique_ptr<QSslSocket> socket);

    static constexpr int kIdleMs = 30'000;
    static constexpr size_t kMaxIdlePerOrigin = 8;

private:
    struct Idle {
        QString origin;
        std::unique_ptr<QSslSocket> socket;
        QDeadlineTimer expires;
    };

    static QString originOf(const QUrl& url);

    std::vector<Idle> _idle;
};

} // namespace orbvane
