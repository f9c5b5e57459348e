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
        auto writing = _sink->write(std::move(piece));
        co_await writing;
    } catch (...) {
        _failure = std::current_exception();
    }
    co_return !_failure;
}

} // namespace orbvane
