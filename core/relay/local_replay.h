#pragma once

#include "core/http/http_headers.h"
#include "core/net/http_answer_stream.h"

#include <QCoroTask>
#include <QUrl>

#include <chrono>
#include <stop_token>

namespace orbvane {

class HttpClient;
class SpillBuffer;

// One request replayed against a local server with its answer pulled chunk
// by chunk, so the sender of the answer sets the pace: while nobody pulls,
// only the client's buffers fill and the local server is held back. The
// answer is passed on as sent: no redirects, cookies or decompression.
class LocalReplay {
public:
    struct Head {
        int status = 0;
        HttpHeaders headers;
    };

    // `body` may be null; it must live until the replay ends. A stop of
    // `cancel` cuts the replay.
    LocalReplay(HttpClient& client, const QByteArray& method, const QUrl& url, const HttpHeaders& headers,
                SpillBuffer* body, std::stop_token cancel = {});

    // Throws AppError when no answer came.
    QCoro::Task<Head> head();
    // The next piece of the body, empty at its end. Throws AppError when the
    // answer broke off.
    QCoro::Task<QByteArray> read();
    void abort();

    static constexpr qint64 kChunkBytes = HttpAnswerStream::kPieceBytes;
    // A local server silent this long (while the answer is pulled) has hung.
    static constexpr std::chrono::minutes kIdleLimit{5};

private:
    HttpAnswerStream _answer;
};

} // namespace orbvane
