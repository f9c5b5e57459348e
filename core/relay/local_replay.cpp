/*
 * Builds one HTTP request for a local server and hands its streamed answer on through head() and
 * read(). Errors of the underlying stream pass through to the caller unchanged.
 */
#include "core/relay/local_replay.h"

#include "core/net/http_client.h"
#include "core/relay/spill_buffer.h"

namespace orbvane {

namespace {

HttpClientRequest replayRequest(const QByteArray& method, const QUrl& url, const HttpHeaders& headers,
                                SpillBuffer* body, std::stop_token cancel)
{
    HttpClientRequest request{.method = method, .url = url, .headers = headers};
    // The network stack unpacks a compressed answer only when it asked for
    // one itself.
    if (!headers.contains("Accept-Encoding"))
        request.headers.set("Accept-Encoding", "identity");
    // A null or empty buffer leaves the request without a body. Otherwise the request reads
    // through the buffer's opener, which is why the buffer has to outlive the replay.
    if (body && body->size() > 0)
        request.body = HttpDeviceBody{body->opener()};
    // A redirect goes back to the asker as an ordinary answer, to be followed there or not.
    request.redirects = HttpRedirectPolicy::None;
    request.timeout = LocalReplay::kIdleLimit;
    request.cancel = std::move(cancel);
    return request;
}

} // namespace

LocalReplay::LocalReplay(HttpClient& client, const QByteArray& method, const QUrl& url, const HttpHeaders& headers,
                         SpillBuffer* body, std::stop_token cancel)
    : _answer(client, replayRequest(method, url, headers, body, std::move(cancel)))
{
}

void LocalReplay::abort()
{
    _answer.abort();
}

QCoro::Task<LocalReplay::Head> LocalReplay::head()
{
    auto heading = _answer.head();
    const HttpClientResponse answer = co_await heading;
    co_return Head{.status = answer.status, .headers = answer.headers};
}

QCoro::Task<QByteArray> LocalReplay::read()
{
    auto reading = _answer.read();
    co_return co_await reading;
}

} // namespace orbvane
