#pragma once

#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>

namespace orbvane {

// A whole-call time limit for requests of the WebDAV client: the request's
// idle time-out only catches a peer that sends nothing, while one that
// trickles a byte now and then would hold the call (and the sync pass
// waiting on it) for ever. The deadline's token stops with the client's own
// token or once the limit has passed; rethrow() turns the cancellation that
// follows into a time-out.
class RequestDeadline {
public:
    // Without a limit the token only follows `outer`.
    RequestDeadline(const std::stop_token& outer, std::optional<std::chrono::milliseconds> limit);
    RequestDeadline(const RequestDeadline&) = delete;
    RequestDeadline& operator=(const RequestDeadline&) = delete;

    std::stop_token token() const { return _source.get_token(); }
    bool expired() const { return _expired; }
    // Call from a catch block: throws HttpClientError(Kind::Timeout) naming
    // `url` when the limit cut the request, else the caught error again.
    [[noreturn]] void rethrow(const QUrl& url) const;

private:
    std::stop_source _source;
    std::optional<std::stop_callback<std::function<void()>>> _forward;
    QTimer _timer;
    std::optional<std::chrono::milliseconds> _limit;
    bool _expired = false;
};

} // namespace orbvane
