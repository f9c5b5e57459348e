#pragma once

#include "core/net/http_client_response.h"

#include <QByteArray>
#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>

namespace orbvane {

class HttpBodySink;

// Hands a 2xx answer's body to the request's body sink piece by piece, the
// same whichever way the exchange goes: the sink is begun with the answer's
// head before its first piece, and what it throws is kept for the exchange
// to rethrow as it is. Private to core/net.
class HttpSinkFeed {
public:
    explicit HttpSinkFeed(std::shared_ptr<HttpBodySink> sink);

    // False once the sink has thrown (see failure()); `head` makes the
    // answer's head when the sink is to begin.
    QCoro::Task<bool> write(std::function<HttpClientResponse()> head, QByteArray piece);
    std::exception_ptr failure() const { return _failure; }
    // The exchange ended under a running write(): lets the sink finish it.
    void abandon();

private:
    std::shared_ptr<HttpBodySink> _sink;
    bool _begun = false;
    bool _writing = false;
    bool _abandoned = false;
    std::exception_ptr _failure;
};

} // namespace orbvane
