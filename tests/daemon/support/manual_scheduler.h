#pragma once

#include "daemon/scheduler.h"

#include <map>
#include <mutex>

namespace orbvane::daemon::test {

// A clock that moves only when the test says so. Due tasks run on the
// thread that moves the clock, one after another: a task that waits for
// another task to run would wait for ever.
class ManualScheduler : public Scheduler {
public:
    Clock::time_point now() const override;
    TaskId schedule(std::chrono::milliseconds delay, std::function<void()> task) override;
    void cancel(TaskId id) override;

    // Moves the clock on by `by`, running every task that falls due on the
    // way (those that running tasks schedule too) at its due time, in the
    // order of due time, then of scheduling.
    void advance(std::chrono::milliseconds by);
    // Tasks that have not run yet.
    std::size_t pending() const;

private:
    struct Entry {
        Clock::time_point due;
        std::function<void()> task;
    };

    mutable std::mutex _mutex;
    Clock::time_point _now;
    std::map<TaskId, Entry> _entries;
    TaskId _lastId = 0;
};

} // namespace orbvane::daemon::test
