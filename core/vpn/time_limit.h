#pragma once

#include "core/util/async_gate.h"

#include <QCoroTask>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace orbvane {

namespace detail {

template <typename T>
struct LimitedResult {
    std::optional<T> value;
    std::exception_ptr error;
    AsyncGate settled;
};

template <typename T>
QCoro::Task<void> settleInto(QCoro::Task<T> task, std::shared_ptr<LimitedResult<T>> result)
{
    try {
        result->value = co_await std::move(task);
    } catch (...) {
        result->error = std::current_exception();
    }
    result->settled.open();
}

} // namespace detail

// The task's value when it ends within the limit, none when the limit
// passes first (the task then runs on, and its result is dropped). A
// failure within the limit is rethrown.
template <typename T>
QCoro::Task<std::optional<T>> withinLimit(QCoro::Task<T> task, std::chrono::milliseconds limit)
{
    auto result = std::make_shared<detail::LimitedResult<T>>();
    QTimer::singleShot(limit, &result->settled, [gate = &result->settled] { gate->open(); });
    auto settling = detail::settleInto(std::move(task), result);
    auto settled = result->settled.wait();
    co_await std::move(settled);
    if (result->value)
        co_return result->value;
    if (result->error)
        std::rethrow_exception(result->error);
    co_return std::nullopt;
}

} // namespace orbvane
