#pragma once

#include "core/util/async_gate.h"
#include "core/util/timer_source.h"
#include "core/vpn/time_limit.h"

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>

namespace orbvane {

// Waits on timers from a TimerSource, so a manual clock drives the wait.

// Completes once `ms` have passed on TIMERS.
QCoro::Task<void> timerDelay(TimerSource* timers, qint64 ms);

// The task's value when it ends within `ms` on TIMERS, none when the time
// passes first (the task runs on and its result is dropped). A failure
// within the time is rethrown.
template <typename T>
QCoro::Task<std::optional<T>> withinTimer(QCoro::Task<T> task, qint64 ms, TimerSource* timers)
{
    auto result = std::make_shared<detail::LimitedResult<T>>();
    const auto limit = timers->oneShot(ms, [result] { result->settled.open(); });
    auto settling = detail::settleInto(std::move(task), result);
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
