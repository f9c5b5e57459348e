#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

namespace orbvane {

// A started timer. Destroying the handle cancels it.
class TimerHandle {
public:
    virtual ~TimerHandle() = default;
    virtual void cancel() = 0;
    // False once a one-shot timer has fired or any timer was cancelled.
    virtual bool isActive() const = 0;
};

// Where logic with long waits (retries, repeats, watchdogs) gets its timers,
// so tests drive seconds and hours of waiting without sleeping. The callback
// runs on the event loop that started the timer.
class TimerSource {
public:
    virtual ~TimerSource() = default;
    virtual std::unique_ptr<TimerHandle> oneShot(qint64 delayMs, std::function<void()> callback) = 0;
    virtual std::unique_ptr<TimerHandle> periodic(qint64 intervalMs, std::function<void()> callback) = 0;
};

} // namespace orbvane
