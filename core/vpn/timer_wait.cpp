#include "core/vpn/timer_wait.h"

namespace orbvane {

QCoro::Task<void> timerDelay(TimerSource* timers, qint64 ms)
{
    auto gate = std::make_shared<AsyncGate>();
    const auto timer = timers->oneShot(ms, [gate] { gate->open(); });
    auto opened = gate->wait();
    co_await std::move(opened);
}

} // namespace orbvane
