#pragma once

#include "core/http/http_headers.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <variant>

namespace orbvane {

class HttpBodySink;

// Which redirects (301, 302, 303, 307, 308 with a Location) send() follows.
enum class HttpRedirectPolicy {
    None,       // the 3xx answer is the response
    SameOrigin, // same scheme, host and port; another origin fails with Kind::Redirect
    Any,        // any http or https target, but never from https down to http
};

// A request body streamed from a file as it is sent, so a large upload never
// sits in memory. The file is opened afresh for each attempt (a 307 or 308
// redirect sends it again).
struct HttpFileBody {
    QString path;
};

// A request body read from a device as it is sent, for bytes made on the
// way (a file encrypted as it goes out, say). `open` is called afresh for
// each attempt (a 307 or 308 redirect sends the body again) and returns the
// device open for reading, or throws; its size() is sent as the
// Content-Length. A device that can seek lets the network layer start over
// on a dropped keep-alive connection.
struct HttpDeviceBody {
    std::function<std::unique_ptr<QIODevice>()> open;
};

// One HTTP request for HttpClient::send(). Only method and url are needed;
// the rest has defaults fit for a small API call.
struct HttpClientRequest {
    QByteArray method = "GET";
    QUrl url{};
    // Sent as given; a name given twice is sent once with the values joined
    // by ", ". Content-Length is set by the client.
    HttpHeaders headers{};
    std::variant<QByteArray, HttpFileBody, HttpDeviceBody> body{};

    // When set, a 2xx body is streamed into this file (written beside it and
    // renamed into place once complete, so a failed download leaves the file
    // as it was) and the response's body stays empty. Other answers keep
    // their body in memory.
    QString responseFile{};
    // When set, a 2xx body goes to this sink as it arrives instead (see
    // HttpBodySink); responseFile is then left unused.
    std::shared_ptr<HttpBodySink> bodySink{};
    // A request whose answer goes to the body sink is read over the
    // client's own connections in large blocks (a large download), with
    // or without a body of its own, whether or not the client sends every
    // such request that way. The network manager keeps reading ahead of a
    // sink that has stopped taking the answer.
    bool directAnswer = false;
    // The body sink takes the final answer's body whatever its status, not
    // only a 2xx one's (a relay passes every answer on as it comes).
    bool sinkEveryStatus = false;
    // A body held in memory beyond this size fails with Kind::BodyTooLarge.
    qint64 maxBodyBytes = 32 * 1024 * 1024;

    // The longest wait with no byte moving either way (connecting, waiting
    // for the answer, or mid-body) before the request fails with
    // Kind::Timeout. A slow but steady transfer never times out.
    std::chrono::milliseconds timeout{30000};
    // The timeout covers making the connection only: once it is made, the
    // exchange may wait any time (a player that pauses a stream stops
    // reading). A request without a body whose answer goes to a body sink
    // then takes the direct path, where the connection's making is seen.
    bool timeoutOnlyConnecting = false;
    HttpRedirectPolicy redirects = HttpRedirectPolicy::SameOrigin;
    int maxRedirects = 5;
    // A final status outside 2xx throws Kind::HttpStatus instead of being
    // returned.
    bool throwOnHttpError = false;

    // Called on the event loop's thread as bytes move: (done, total), total
    // -1 when unknown. Download progress covers the final answer only.
    std::function<void(qint64, qint64)> onUploadProgress{};
    std::function<void(qint64, qint64)> onDownloadProgress{};
    // A stop requested here (from any thread) aborts the request; send()
    // then throws Kind::Cancelled.
    std::stop_token cancel{};
};

} // namespace orbvane
