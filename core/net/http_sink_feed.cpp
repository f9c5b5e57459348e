/*
 * Passes body pieces to the sink one at a time, beginning it before the first, and after a throw
 * refuses further pieces without calling it.
 */
#include "core/net/http_sink_feed.h"

#include "core/net/http_body_sink.h"

namespace orbvane {

HttpSinkFeed::HttpSinkFeed(std::shared_ptr<HttpBodySink> sink) : _sink(std::move(sink)) {}

QCoro::Task<bool> HttpSinkFeed::write(std::function<HttpClientResponse()> head, QByteArray piece)
{
    if (_failure)
        co_return false;
    try {
        if (!_begun) {
            _begun = true;
            _sink->begin(head());
        }
        _writing = true;
        auto writing = _sink->write(std::move(piece));
        co_await writing;
        _writing = false;
    } catch (...) {
        _writing = false;
        _failure = std::current_exception();
    }
    co_return !_failure;
}

void HttpSinkFeed::abandon()
{
    // Only a write still running is abandoned, and only once, so repeated calls from several
    // signals do no harm.
    if (!_writing || _abandoned)
        return;
    _abandoned = true;
    _sink->abandon();
}

} // namespace orbvane
