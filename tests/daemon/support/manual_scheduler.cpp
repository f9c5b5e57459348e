/*
 * Implements timers as a map from task id to due time and task, guarded together with the clock by
 * one mutex.
 */
#include "tests/daemon/support/manual_scheduler.h"

#include <algorithm>

namespace orbvane::daemon::test {

Scheduler::Clock::time_point ManualScheduler::now() const
{
    std::lock_guard guard(_mutex);
    return _now;
}

Scheduler::TaskId ManualScheduler::schedule(std::chrono::milliseconds delay, std::function<void()> task)
{
    std::lock_guard guard(_mutex);
    // Ids start at 1 and grow, so the map's order is the order of scheduling.
    const TaskId id = ++_lastId;
    _entries[id] = {_now + delay, std::move(task)};
    return id;
}

void ManualScheduler::cancel(TaskId id)
{
    std::lock_guard guard(_mutex);
    _entries.erase(id);
}

void ManualScheduler::advance(std::chrono::milliseconds by)
{
    std::unique_lock guard(_mutex);
    const Clock::time_point until = _now + by;
    for (;;) {
        auto next = _entries.end();
        for (auto it = _entries.begin(); it != _entries.end(); ++it) {
            // The strict comparison keeps the lower id when two tasks are due at the same time.
            if (it->second.due <= until && (next == _entries.end() || it->second.due < next->second.due))
                next = it;
        }
        if (next == _entries.end())
            break;
        _now = std::max(_now, next->second.due);
        const std::function<void()> task = std::move(next->second.task);
        _entries.erase(next);
        // The task runs unlocked and already erased, so it may call schedule(), cancel() or now()
        // without deadlock; the next round searches the map afresh.
        guard.unlock();
        task();
        guard.lock();
    }
    _now = until;
}

std::size_t ManualScheduler::pending() const
{
    std::lock_guard guard(_mutex);
    return _entries.size();
}

} // namespace orbvane::daemon::test
