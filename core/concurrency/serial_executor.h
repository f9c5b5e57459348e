#pragma once

#include <QFuture>
#include <QMutex>
#include <QPromise>
#include <QThreadPool>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

namespace orbvane {

// Runs jobs one at a time, in the order they were given, on the threads of
// a shared pool: an upload or an index gets one, so its file writes never
// overlap or reorder, while the pool bounds the threads of all of them
// together. Between two jobs the lane gives its thread back when the pool
// has none to spare, so one busy lane does not starve the others. Jobs
// already queued still run when the executor object goes away.
class SerialExecutor {
public:
    explicit SerialExecutor(QThreadPool& pool);

    // Queues `job` and returns its result (or the exception it threw) as a
    // future to co_await.
    template <typename F>
    auto run(F job) -> QFuture<std::invoke_result_t<F>>;

private:
    struct Lane {
        QThreadPool* pool = nullptr;
        QMutex mutex;
        std::deque<std::function<void()>> jobs;
        bool running = false;
    };

    void post(std::function<void()> job);
    static void drainOne(const std::shared_ptr<Lane>& lane);

    std::shared_ptr<Lane> _lane;
};

template <typename F>
auto SerialExecutor::run(F job) -> QFuture<std::invoke_result_t<F>>
{
    using R = std::invoke_result_t<F>;
    auto promise = std::make_shared<QPromise<R>>();
    auto future = promise->future();
    promise->start();
    post([promise, job = std::move(job)]() mutable {
        try {
            if constexpr (std::is_void_v<R>) {
                job();
            } else {
                promise->addResult(job());
            }
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

} // namespace orbvane
