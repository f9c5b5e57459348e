#include "core/util/task_chain.h"

#include "core/util/async_gate.h"

#include <exception>

namespace orbvane {

TaskChain::TaskChain() : _tail(std::make_shared<AsyncGate>())
{
    _tail->open();
}

QCoro::Task<void> TaskChain::run(std::function<QCoro::Task<void>()> body)
{
    // Only locals after the first wait: the chain's owner may be gone by then.
    auto previous = _tail;
    auto mine = std::make_shared<AsyncGate>();
    _tail = mine;
    co_await previous->wait();
    std::exception_ptr failure;
    try {
        auto running = body();
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    mine->open();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace orbvane
