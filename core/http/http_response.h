#pragma once

#include "core/http/http_headers.h"

#include <QByteArray>
#include <QCoroTask>

#include <functional>
#include <optional>

class QObject;

namespace orbvane {

class Executors;
class HttpConnection;

// The answer to one request. The head goes out with the first body write (or
// at end()); without a known length the body is sent chunked. Writes wait
// while the socket still holds much unsent data, so a slow reader slows the
// producer instead of filling memory. A HEAD request gets the head only.
class HttpResponse {
public:
    HttpResponse(HttpConnection* connection, bool headRequest, bool http10);

    void setStatus(int status) { _status = status; }
    int status() const { return _status; }
    void setHeader(const QByteArray& name, const QByteArray& value) { _headers.set(name, value); }
    void setContentLength(qint64 length) { _contentLength = length; }
    HttpHeaders& headers() { return _headers; }

    bool headersSent() const { return _headersSent; }
    bool ended() const { return _ended; }

    // Sends the head now (for answers whose body comes later or never).
    QCoro::Task<void> sendHead();
    QCoro::Task<void> write(QByteArray data);
    // Waits until the connection may take more of the body; how many bytes
    // (a streaming producer reads no more than that before writing).
    QCoro::Task<qint64> writeRoom();
    // Sends `length` bytes of the open file `fd` from `offset` as (the rest
    // of) a body of set length, from the kernel's cache straight to the
    // socket. False, with nothing sent, where that cannot be done (TLS, a
    // body without a set length): the caller then writes the bytes itself.
    // The file is read on the I/O pool of EXECUTORS.
    QCoro::Task<bool> sendFile(int fd, qint64 offset, qint64 length, Executors& executors);
    // Finishes the answer; `last` is sent as (the rest of) the body. Without
    // a set length and with the head not yet sent, the length is last's size.
    QCoro::Task<void> end(QByteArray last = {});
    // A complete answer with no body beyond `body`, in one go.
    QCoro::Task<void> send(int status, QByteArray body = {}, QByteArray contentType = {});

    // Calls `callback` once the client has gone (at once when it already
    // has), unless `context` is gone first: work that only the client wanted
    // can stop.
    void whenClientGone(QObject* context, std::function<void()> callback);

    // Whether the connection closes after this answer.
    bool closesConnection() const { return _closeAfter; }

    // Chunks of a chunked body from this size on are sent without copying.
    static constexpr qsizetype kShareChunksFrom = 64 * 1024;

private:
    QByteArray head();
    bool bodyAllowed() const;

    HttpConnection* _connection;
    bool _headRequest;
    bool _http10;
    int _status = 200;
    HttpHeaders _headers;
    std::optional<qint64> _contentLength;
    bool _chunked = false;
    bool _headersSent = false;
    bool _ended = false;
    bool _closeAfter = false;
    qint64 _bodySent = 0;
};

// The reason phrase of a status code ("Not Found").
QByteArray httpReasonPhrase(int status);

} // namespace orbvane
