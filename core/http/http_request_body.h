#pragma once

#include <QByteArray>
#include <QCoroTask>

namespace orbvane {

class HttpConnection;

// The body of the request being served, pulled chunk by chunk. The
// connection reads from the socket only while the pulled-but-unread part
// stays small, so a slow consumer slows the sender instead of filling memory.
class HttpRequestBody {
public:
    explicit HttpRequestBody(HttpConnection* connection) : _connection(connection) {}

    // The next chunk; an empty value once the body has ended. Throws
    // HttpConnectionClosed or HttpBadRequest.
    QCoro::Task<QByteArray> read();
    // Reads and drops the rest of the body.
    QCoro::Task<void> discard();
    // Reads the whole body, refusing more than maxBytes (HttpBadRequest).
    QCoro::Task<QByteArray> readAll(qint64 maxBytes);

private:
    HttpConnection* _connection;
};

} // namespace orbvane
