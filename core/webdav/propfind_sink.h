#pragma once

#include "core/concurrency/serial_executor.h"
#include "core/net/http_body_sink.h"
#include "core/webdav/propfind_answer.h"

#include <QCoroTask>

#include <memory>

namespace orbvane {

class Executors;

// Where WebDavDavClient::list() puts a PROPFIND answer as it arrives: each
// piece is read on a lane of the CPU pool while the next one comes, so a
// large listing never waits whole in memory nor holds the caller's loop.
// What the answer refuses fails the request with its WebDavException.
class PropfindSink : public HttpBodySink {
public:
    PropfindSink(Executors& executors, QUrl url, PropfindAnswerLimits limits = {});

    void begin(const HttpClientResponse& head) override;
    QCoro::Task<void> write(QByteArray piece) override;
    // The entries, after the whole body (see PropfindAnswer::finish()).
    QCoro::Task<QList<WebDavEntry>> finish();

private:
    std::shared_ptr<PropfindAnswer> _answer;
    SerialExecutor _lane;
};

} // namespace orbvane
