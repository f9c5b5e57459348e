#include "core/net/http_answer_stream.h"

#include "core/diagnostics/error_reporter.h"
#include "core/http/wake_signal.h"
#include "core/net/http_body_sink.h"
#include "core/net/http_client.h"

#include <QObject>

#include <exception>
#include <functional>
#include <optional>
#include <stop_token>

namespace orbvane {

// What the running request and the reader share; the request's coroutine
// keeps it alive after the stream is gone.
struct HttpAnswerStream::Shared {
    QObject context;
    WakeSignal toReader{&context};
    WakeSignal toWriter{&context};
    std::stop_source stop;
    std::optional<HttpClientResponse> head;
    // The piece the sink handed over, read from `offset` on; the sink's
    // next piece waits until it is taken.
    QByteArray piece;
    qsizetype offset = 0;
    bool done = false;
    // The exchange ended under the sink: no more pieces come.
    bool abandoned = false;
    std::exception_ptr failure;
    // The caller's own stop, passed on to the request and the sink.
    std::optional<std::stop_callback<std::function<void()>>> onCallerStop;

    void stopAll()
    {
        stop.request_stop();
        toWriter.wake();
    }
};

namespace {

class StreamSink : public HttpBodySink {
public:
    explicit StreamSink(std::shared_ptr<HttpAnswerStream::Shared> shared) : _shared(std::move(shared)) {}

    void begin(const HttpClientResponse& head) override
    {
        _shared->head = head;
        _shared->toReader.wake();
    }

    QCoro::Task<void> write(QByteArray piece) override
    {
        const std::shared_ptr<HttpAnswerStream::Shared> shared = _shared;
        shared->piece = std::move(piece);
        shared->offset = 0;
        shared->toReader.wake();
        while (!shared->piece.isEmpty() && !shared->stop.stop_requested() && !shared->abandoned)
            co_await shared->toWriter.wait();
    }

    // The piece held stays for the reader, ahead of how the request ended.
    void abandon() override
    {
        _shared->abandoned = true;
        _shared->toWriter.wake();
    }

private:
    std::shared_ptr<HttpAnswerStream::Shared> _shared;
};

QCoro::Task<void> runRequest(HttpClient& client, HttpClientRequest request,
                             std::shared_ptr<HttpAnswerStream::Shared> shared)
{
    try {
        auto sending = client.send(std::move(request));
        HttpClientResponse answer = co_await sending;
        // An answer without a body never began the sink.
        if (!shared->head) {
            answer.body.clear();
            shared->head = std::move(answer);
        }
    } catch (...) {
        shared->failure = std::current_exception();
    }
    shared->done = true;
    shared->toReader.wake();
}

} // namespace

HttpAnswerStream::HttpAnswerStream(HttpClient& client, HttpClientRequest request) : _shared(std::make_shared<Shared>())
{
    request.bodySink = std::make_shared<StreamSink>(_shared);
    request.sinkEveryStatus = true;
    if (request.cancel.stop_possible())
        _shared->onCallerStop.emplace(request.cancel, [shared = _shared.get()] { shared->stopAll(); });
    request.cancel = _shared->stop.get_token();
    // Runs on by itself; it ends once the request is over.
    ErrorReporter::runDetached(runRequest(client, std::move(request), _shared));
}

HttpAnswerStream::~HttpAnswerStream()
{
    abort();
}

void HttpAnswerStream::abort()
{
    _shared->stopAll();
}

QCoro::Task<HttpClientResponse> HttpAnswerStream::head()
{
    const std::shared_ptr<Shared> shared = _shared;
    while (!shared->head && !shared->done)
        co_await shared->toReader.wait();
    if (!shared->head)
        std::rethrow_exception(shared->failure);
    co_return *shared->head;
}

QCoro::Task<QByteArray> HttpAnswerStream::read()
{
    const std::shared_ptr<Shared> shared = _shared;
    for (;;) {
        if (!shared->piece.isEmpty()) {
            QByteArray out = shared->piece.mid(shared->offset, kPieceBytes);
            shared->offset += out.size();
            if (shared->offset >= shared->piece.size()) {
                shared->piece.clear();
                shared->toWriter.wake();
            }
            co_return out;
        }
        if (shared->done) {
            if (shared->failure)
                std::rethrow_exception(shared->failure);
            co_return QByteArray();
        }
        co_await shared->toReader.wait();
    }
}

} // namespace orbvane
