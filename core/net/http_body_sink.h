#pragma once

#include "core/net/http_client_response.h"

#include <QByteArray>
#include <QCoroTask>

namespace orbvane {

// Takes the body of a final 2xx answer as it arrives, in place of a response
// file or memory, so that a download can be decrypted, hashed and written in
// one pass. The next piece is read from the connection only once the sink has
// finished with the one before: a sink may do its work on a worker while the
// connection's bounded buffer fills with what follows. Whatever the sink
// throws fails the request and is rethrown by HttpClient::send() as it is.
// What the sink made of the body is its owner's to finish after send().
class HttpBodySink {
public:
    virtual ~HttpBodySink() = default;
    // The answer's status and headers (no body), once, before any piece.
    virtual void begin(const HttpClientResponse& head) = 0;
    virtual QCoro::Task<void> write(QByteArray piece) = 0;
    // The exchange was cancelled (or its client ended) while write() ran:
    // no more pieces come and write() should finish soon, keeping what it
    // holds. Called on the loop's thread, at most once per exchange.
    virtual void abandon() {}
};

} // namespace orbvane
