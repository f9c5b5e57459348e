#include "core/webdav/login_throttle.h"

#include "core/util/clock.h"
#include "core/util/timer_source.h"

#include <coroutine>
#include <memory>

namespace orbvane {
namespace {

// Resumes the waiting coroutine from a timer of the source; destroying the
// waiting frame cancels the timer with the handle.
class TimerWait {
public:
    TimerWait(TimerSource& timers, qint64 delayMs) : _timers(timers), _delayMs(delayMs) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        _handle = _timers.oneShot(_delayMs, [handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}

private:
    TimerSource& _timers;
    qint64 _delayMs;
    std::unique_ptr<TimerHandle> _handle;
};

} // namespace

LoginThrottle::LoginThrottle(const Clock& clock, TimerSource& timers) : _clock(clock), _timers(timers) {}

void LoginThrottle::forgetOld(qint64 nowMs)
{
    for (auto it = _failures.begin(); it != _failures.end();) {
        auto& times = it.value();
        while (!times.empty() && nowMs - times.front() >= kWindowMs)
            times.pop_front();
        it = times.empty() ? _failures.erase(it) : std::next(it);
    }
}

void LoginThrottle::noteFailure(const QHostAddress& address)
{
    const qint64 now = _clock.nowMs();
    forgetOld(now);
    auto& times = _failures[address];
    times.push_back(now);
    // Only the count within the window matters; older ones were dropped
    // above, and more than one past the limit need not be kept.
    if (times.size() > static_cast<size_t>(kFreeFailures) + 1)
        times.pop_front();
}

bool LoginThrottle::throttled(const QHostAddress& address) const
{
    const auto it = _failures.constFind(address);
    if (it == _failures.cend())
        return false;
    const qint64 now = _clock.nowMs();
    qint64 recent = 0;
    for (const qint64 time : it.value())
        if (now - time < kWindowMs)
            ++recent;
    return recent > kFreeFailures;
}

QCoro::Task<void> LoginThrottle::holdRefusal(QHostAddress address)
{
    if (!throttled(address))
        co_return;
    co_await TimerWait(_timers, kDelayMs);
}

} // namespace orbvane
