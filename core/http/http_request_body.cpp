/*
 * Pulls the request body from the connection: discard() and readAll() loop over read() until an
 * empty chunk marks the end.
 */
#include "core/http/http_request_body.h"

#include "core/http/http_connection.h"
#include "core/http/http_errors.h"

namespace orbvane {

QCoro::Task<QByteArray> HttpRequestBody::read()
{
    co_return co_await _connection->readBodyChunk();
}

QCoro::Task<void> HttpRequestBody::discard()
{
    for (;;) {
        const auto chunk = co_await read();
        if (chunk.isEmpty())
            co_return;
    }
}

QCoro::Task<QByteArray> HttpRequestBody::readAll(qint64 maxBytes)
{
    QByteArray all;
    for (;;) {
        const auto chunk = co_await read();
        if (chunk.isEmpty())
            co_return all;
        // Checked before appending, so a body of exactly maxBytes passes; on a throw the rest
        // stays unread.
        if (all.size() + chunk.size() > maxBytes)
            throw HttpBadRequest("request body too large");
        all += chunk;
    }
}

} // namespace orbvane
