/*
 * Merges two reasons to stop, the outer token and a single-shot timer, into one token. The timer
 * alone sets a flag, by which rethrow() tells a time-out from a cancellation; it fires only while
 * the event loop of its thread runs.
 */
#include "core/webdav/request_deadline.h"

#include "core/net/http_client_error.h"

#include <algorithm>
#include <exception>
#include <limits>

namespace orbvane {

RequestDeadline::RequestDeadline(const std::stop_token& outer, std::optional<std::chrono::milliseconds> limit)
    : _limit(limit)
{
    _forward.emplace(outer, std::function<void()>([this] { _source.request_stop(); }));
    if (!limit)
        return;
    _timer.setSingleShot(true);
    QObject::connect(&_timer, &QTimer::timeout, &_timer, [this] {
        // Set before the stop is requested: request_stop() runs the callbacks at once, and what
        // they wake may ask expired().
        _expired = true;
        _source.request_stop();
    });
    // A timer counts in int milliseconds: some 24 days at most.
    _timer.start(static_cast<int>(std::clamp<qint64>(limit->count(), 0, std::numeric_limits<int>::max())));
}

void RequestDeadline::rethrow(const QUrl& url) const
{
    if (_expired)
        throw HttpClientError(HttpClientError::Kind::Timeout,
                              QStringLiteral("not done within %1 ms: %2")
                                  .arg(_limit ? _limit->count() : 0)
                                  .arg(url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)));
    std::rethrow_exception(std::current_exception());
}

} // namespace orbvane
