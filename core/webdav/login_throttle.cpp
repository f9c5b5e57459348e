#include "core/webdav/login_throttle.h"

#include "core/util/clock.h"
#include "core/util/timer_source.h"

#include <QScopeGuard>

#include <algorithm>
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
    while (!_allFailures.empty() && nowMs - _allFailures.front() >= kWindowMs)
        _allFailures.pop_front();
    for (auto it = _nextTurn.begin(); it != _nextTurn.end();)
        it = it.value() <= nowMs ? _nextTurn.erase(it) : std::next(it);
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
    _allFailures.push_back(now);
    // Past this the delay is at its longest anyway.
    constexpr std::size_t kCounted = kFreeFailuresOverall * 8;
    if (_allFailures.size() > kCounted)
        _allFailures.pop_front();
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

bool LoginThrottle::saturated(const QHostAddress& address) const
{
    return _waiting.value(address) >= kMaxWaitingRefusals;
}

qint64 LoginThrottle::overallDelayMs() const
{
    const qint64 now = _clock.nowMs();
    const auto recent =
        std::count_if(_allFailures.begin(), _allFailures.end(), [now](qint64 time) { return now - time < kWindowMs; });
    if (recent <= kFreeFailuresOverall)
        return 0;
    const auto doublings = std::min<qint64>((recent - kFreeFailuresOverall - 1) / kFreeFailuresOverall, 5);
    return std::min(kDelayMs << doublings, kMaxDelayMs);
}

qint64 LoginThrottle::bookTurn(qint64& nextTurnMs, qint64 nowMs, qint64 delayMs)
{
    nextTurnMs = std::max(nowMs, nextTurnMs) + delayMs;
    return nextTurnMs;
}

QCoro::Task<void> LoginThrottle::holdRefusal(QHostAddress address, bool failedLogin)
{
    const qint64 now = _clock.nowMs();
    qint64 turn = now;
    if (throttled(address))
        turn = bookTurn(_nextTurn[address], now, kDelayMs);
    if (const qint64 overall = failedLogin ? overallDelayMs() : 0; overall > 0)
        turn = std::max(turn, bookTurn(_nextOverallTurn, now, overall));
    if (turn <= now)
        co_return;
    // Counted until the refusal goes out, or its connection is gone and
    // this frame with it.
    ++_waiting[address];
    const auto done = qScopeGuard([this, address] {
        if (--_waiting[address] <= 0)
            _waiting.remove(address);
    });
    co_await TimerWait(_timers, turn - now);
}

} // namespace orbvane
