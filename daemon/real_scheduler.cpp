/*
 * Gives each scheduled task a thread that sleeps on one shared condition variable until it is due,
 * cancelled or the scheduler ends. One mutex guards the entries and their flags. Later schedule()
 * calls join finished threads, and the destructor joins the rest.
 */
#include "daemon/real_scheduler.h"

#include <vector>

namespace orbvane::daemon {

RealScheduler::~RealScheduler()
{
    // Joined only after the lock is released, because run() needs it again to finish; joining
    // under it would deadlock.
    std::vector<std::thread> threads;
    {
        std::lock_guard guard(_mutex);
        _ending = true;
        for (auto& [id, entry] : _entries)
            threads.push_back(std::move(entry.thread));
    }
    _wake.notify_all();
    for (auto& thread : threads)
        thread.join();
}

Scheduler::Clock::time_point RealScheduler::now() const
{
    return Clock::now();
}

Scheduler::TaskId RealScheduler::schedule(std::chrono::milliseconds delay, std::function<void()> task)
{
    std::lock_guard guard(_mutex);
    const TaskId id = ++_lastId;
    // What a task schedules while the scheduler ends never runs.
    if (_ending)
        return id;
    joinFinishedLocked();
    Entry& entry = _entries[id];
    entry.due = Clock::now() + delay;
    // The new thread waits for _mutex in run(), so it sees its entry complete.
    entry.thread = std::thread([this, id, task = std::move(task)] { run(id, task); });
    return id;
}

void RealScheduler::cancel(TaskId id)
{
    {
        std::lock_guard guard(_mutex);
        const auto found = _entries.find(id);
        if (found == _entries.end())
            return;
        found->second.cancelled = true;
    }
    _wake.notify_all();
}

void RealScheduler::run(TaskId id, const std::function<void()>& task)
{
    std::unique_lock guard(_mutex);
    // Map references survive changes to other entries, and this entry is not erased before
    // finished is set.
    Entry& entry = _entries.at(id);
    const bool dropped = _wake.wait_until(guard, entry.due, [&] { return entry.cancelled || _ending; });
    if (!dropped) {
        // Unlocked, so the task may itself call schedule() or cancel().
        guard.unlock();
        task();
        guard.lock();
    }
    entry.finished = true;
}

// A finished entry's thread has released the lock for good, so joining it
// here cannot wait on this lock.
void RealScheduler::joinFinishedLocked()
{
    for (auto it = _entries.begin(); it != _entries.end();) {
        if (!it->second.finished) {
            ++it;
            continue;
        }
        it->second.thread.join();
        it = _entries.erase(it);
    }
}

} // namespace orbvane::daemon
