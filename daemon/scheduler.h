#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace orbvane::daemon {

// The daemon's clock and timers. Timers of logic that tests drive (the
// health watch, the connected delay, the restart after a network change,
// the boot-VPN retry, the grace before SIGKILL) come from here, so tests
// move time by hand instead of sleeping.
class Scheduler {
public:
    using Clock = std::chrono::steady_clock;
    using TaskId = std::uint64_t;

    virtual ~Scheduler() = default;

    virtual Clock::time_point now() const = 0;
    // Runs task once, delay after now; the id is never 0.
    virtual TaskId schedule(std::chrono::milliseconds delay, std::function<void()> task) = 0;
    // The task does not start after this returns; one already running runs
    // on, and cancel never waits for it.
    virtual void cancel(TaskId id) = 0;
};

} // namespace orbvane::daemon
