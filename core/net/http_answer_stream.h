#pragma once

#include "core/net/http_client_request.h"
#include "core/net/http_client_response.h"

#include <QByteArray>
#include <QCoroTask>

#include <memory>

namespace orbvane {

class HttpClient;

// One request whose answer is pulled piece by piece, so the reader sets the
// pace: while nobody reads, the client takes no more off the connection
// than its buffers hold and the server is held back. Every final answer's
// body is streamed, whatever its status (the request's body sink is this
// stream's own). Redirects follow the request's policy.
//
//     HttpAnswerStream answer(client, std::move(request));
//     auto heading = answer.head();
//     const HttpClientResponse head = co_await heading;
//     for (;;) {
//         auto reading = answer.read();
//         const QByteArray piece = co_await reading;
//         if (piece.isEmpty())
//             break;
//         ...
//     }
//
// Ending the stream, abort() or a stop of the request's own `cancel` (on
// the loop's thread) cancels what is still running.
class HttpAnswerStream {
public:
    HttpAnswerStream(HttpClient& client, HttpClientRequest request);
    ~HttpAnswerStream();
    HttpAnswerStream(const HttpAnswerStream&) = delete;
    HttpAnswerStream& operator=(const HttpAnswerStream&) = delete;

    // The final answer's status and headers (its body is read()'s). Throws
    // what send() threw when no answer came.
    QCoro::Task<HttpClientResponse> head();
    // The next piece of the body, at most kPieceBytes, empty at its end.
    // Throws what send() threw when the answer broke off. A piece the client
    // read comes as it was read, without a copy, unless it is larger.
    QCoro::Task<QByteArray> read();
    void abort();

    // As large as the client's reads off the connection (its read buffer).
    static constexpr qsizetype kPieceBytes = 1024 * 1024;

    // What the running request and the reader share (the .cpp's own).
    struct Shared;

private:
    std::shared_ptr<Shared> _shared;
};

} // namespace orbvane
