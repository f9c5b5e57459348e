#pragma once

#include "core/net/http_client_error.h"
#include "core/net/http_client_request.h"
#include "core/net/http_client_response.h"

#include <QCoroTask>

#include <memory>

class QNetworkAccessManager;
class QObject;

namespace orbvane {

class HttpConnectionPool;

// The app's one way to make HTTP requests (account API, WebDAV client,
// relay, update check): a coroutine send() over QNetworkAccessManager that
// owns the idle timeout, redirects, cancellation and streaming of large
// bodies to and from files (or, as they arrive, to an HttpBodySink), and
// reports every failure as HttpClientError (a body sink's own failure as
// the sink threw it).
//
//     HttpClientRequest request{.method = "POST", .url = url};
//     request.headers.set("Content-Type", "application/json");
//     request.body = json;
//     request.throwOnHttpError = true;
//     const HttpClientResponse answer = co_await client.send(std::move(request));
//
// Connections are kept alive and reused between requests to the same host.
// A file or device body of kDirectBodyBytes (or as set) or more is sent
// over the client's own connections in large blocks (see
// HttpDirectTransfer) unless the answer is streamed back into a response
// file; so are requests whose answer goes to a body sink, when the client
// is set to (for large downloads, which the manager would hand over in
// small slices).
// Use it on the thread that created it. Destroying the client aborts the
// requests still running: each throws Kind::Cancelled.
class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Sends the request and follows redirects under its policy. Returns the
    // final answer, a non-2xx one included unless throwOnHttpError is set;
    // throws HttpClientError otherwise.
    QCoro::Task<HttpClientResponse> send(HttpClientRequest request);

    // From this body size on, an upload takes the direct path. The manager
    // sends a body after its head without disabling Nagle's rule, so a body
    // longer than one segment stalls until the server's delayed
    // acknowledgement (some 40 ms each) there.
    static constexpr qint64 kDirectBodyBytes = 16 * 1024;
    void setDirectBodyThreshold(qint64 bytes);
    // Requests without a body whose answer goes to a body sink take the
    // direct path too. Off by default: for small answers the manager's
    // path does as well.
    void setDirectAnswers(bool on);
    // Requests sent and not yet answered or failed: how a tool driving a
    // manual clock tells that nothing waits on the network.
    int requestsInFlight() const { return _state->inFlight; }

    // What a running send() shares with its client: a request whose client
    // ended resumes into this, never into the client.
    struct State {
        int inFlight = 0;
        bool ended = false;
    };

private:
    std::unique_ptr<QNetworkAccessManager> _manager;
    // The direct path's idle connections.
    std::unique_ptr<HttpConnectionPool> _pool;
    // Destroyed with the client: the direct transfers still running end.
    std::unique_ptr<QObject> _shutdown;
    qint64 _directFrom = kDirectBodyBytes;
    bool _directAnswers = false;
    std::shared_ptr<State> _state = std::make_shared<State>();
};

} // namespace orbvane
