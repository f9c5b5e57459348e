#include "core/webdav/propfind_sink.h"

#include "core/concurrency/executors.h"

#include <QCoroFuture>

#include <exception>

namespace orbvane {
namespace {

// What a job on the lane ended with: exceptions are carried back to the
// loop by hand, so each arrives as the type it was thrown as.
struct Read {
    QList<WebDavEntry> entries;
    std::exception_ptr failure;
};

} // namespace

PropfindSink::PropfindSink(Executors& executors, QUrl url, PropfindAnswerLimits limits)
    : _answer(std::make_shared<PropfindAnswer>(std::move(url), limits)), _lane(executors.cpuPool())
{
}

void PropfindSink::begin(const HttpClientResponse&) {}

QCoro::Task<void> PropfindSink::write(QByteArray piece)
{
    auto reading = _lane.run([answer = _answer, piece = std::move(piece)] {
        try {
            answer->feed(piece);
            return std::exception_ptr();
        } catch (...) {
            return std::current_exception();
        }
    });
    if (const std::exception_ptr failure = co_await reading)
        std::rethrow_exception(failure);
}

QCoro::Task<QList<WebDavEntry>> PropfindSink::finish()
{
    auto reading = _lane.run([answer = _answer] {
        try {
            return Read{answer->finish(), nullptr};
        } catch (...) {
            return Read{{}, std::current_exception()};
        }
    });
    Read read = co_await reading;
    if (read.failure)
        std::rethrow_exception(read.failure);
    co_return std::move(read.entries);
}

} // namespace orbvane
