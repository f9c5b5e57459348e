#pragma once

#include "core/http/http_connection.h"
#include "core/http/http_headers.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <chrono>
#include <memory>

namespace orbvane {
class HttpServer;
}

namespace orbvane::test {

struct FakeHttpServerState;

// What a scripted route answers, and the faults it injects on the way.
struct FakeHttpReply {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers{};
    QByteArray body{};
    // Waits this long (after reading the request body) before answering.
    std::chrono::milliseconds delay{0};
    // With 0 or more: announces the whole body, sends only this many bytes
    // of it and drops the connection.
    qint64 closeAfterBytes = -1;
    // With a positive size: sends the body this many bytes at a time, with
    // slowInterval between the pieces.
    qint64 slowChunkBytes = 0;
    std::chrono::milliseconds slowInterval{0};
};

// A request the server received. A handler route's body is the handler's
// to read, so it is not recorded.
struct FakeHttpRecord {
    QByteArray method;
    QByteArray target; // as sent, with the query
    HttpHeaders headers;
    QByteArray body;     // up to the body record limit
    qint64 bodySize = 0; // every byte received
};

// A local HTTP server on our own HTTP layer (127.0.0.1, a free port) that
// plays whatever peer a test or a benchmark needs: routes by method and path
// answer scripted replies (with injected faults) or run a handler; anything
// else answers 404. Every request is recorded for assertions.
class FakeHttpServer {
public:
    FakeHttpServer();
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    quint16 port() const;
    // "http://127.0.0.1:<port><path>".
    QUrl url(const QString& path) const;

    // Routes `method` `path` (the target without its query) to `reply`.
    // Replies given for the same route are used in turn; the last repeats.
    void on(const QByteArray& method, const QByteArray& path, FakeHttpReply reply);
    // Routes `method` `path` to a handler that answers as it likes.
    void on(const QByteArray& method, const QByteArray& path, HttpHandler handler);

    QList<FakeHttpRecord> requests() const;
    // How many bytes of each scripted request body are kept (16 MiB unless
    // set); bodySize still counts them all.
    void setBodyRecordLimit(qint64 bytes);

    // Let the bytes already written leave before a connection is dropped.
    static constexpr std::chrono::milliseconds kFlushPause{50};

private:
    std::shared_ptr<FakeHttpServerState> _state;
    std::unique_ptr<HttpServer> _server;
};

} // namespace orbvane::test
