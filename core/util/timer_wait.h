#pragma once

#include "core/util/async_gate.h"
#include "core/util/timer_source.h"

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>

namespace orbvane {

// Waits on timers from a TimerSource, so a manual clock drives the wait.

// Completes once `ms` have passed on TIMERS.
QCoro::Task<void> timerDelay(TimerSource* timers, qint64 ms);

namespace detail {

template <typename T>
struct TimedResult {
    std::optional<T> value;
    std::exception_ptr error;
    AsyncGate settled;
};

template <typename T>
QCoro::Task<void> settleTimed(QCoro::Task<T> task, std::shared_ptr<TimedResult<T>> result)
{
    try {
        result->value = co_await std::move(task);
    } catch (...) {
        result->error = std::current_exception();
    }
    result->settled.open();
}

} // namespace detail

// The task's value when it ends within `ms` on TIMERS, none when the time
// passes first (the task runs on and its result is dropped). A failure
// within the time is rethrown.
template <typename T>
QCoro::Task<std::optional<T>> withinTimer(QCoro::Task<T> task, qint64 ms, TimerSource* timers)
{
    auto result = std::make_shared<detail::TimedResult<T>>();
    const auto limit = timers->oneShot(ms, [result] { result->settled.open(); });
    auto settling = detail::settleTimed(std::move(task), result);
    if (!result->settled.isOpen()) {
        auto settled = result->settled.wait();
        co_await std::move(settled);
    }
    if (result->value)
        co_return result->value;
    if (result->error)
        std::rethrow_exception(result->error);
    co_return std::nullopt;
}

} // namespace orbvane
