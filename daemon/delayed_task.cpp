/*
 * Lets delayed work be replaced or cancelled even when the scheduler is just starting its
 * callback. Each callback shares State and carries a generation number; under the mutex it either
 * finds itself outdated and returns, or counts itself as running, which the destructor waits out.
 */
#include "daemon/delayed_task.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>

namespace orbvane::daemon {

struct DelayedTask::State {
    std::mutex mutex;
    std::condition_variable idle;
    // Work scheduled under an older generation was replaced or cancelled.
    std::uint64_t generation = 0;
    Scheduler::TaskId pending = 0;
    int running = 0;
    bool closed = false;
};

DelayedTask::DelayedTask(Scheduler& scheduler) : _scheduler(scheduler), _state(std::make_shared<State>()) {}

DelayedTask::~DelayedTask()
{
    std::unique_lock guard(_state->mutex);
    _state->closed = true;
    if (_state->pending)
        _scheduler.cancel(std::exchange(_state->pending, 0));
    _state->idle.wait(guard, [this] { return _state->running == 0; });
}

void DelayedTask::schedule(std::chrono::milliseconds delay, std::function<void()> work)
{
    std::lock_guard guard(_state->mutex);
    if (_state->pending)
        _scheduler.cancel(_state->pending);
    // After two calls the generation is 2, so the first callback, carrying 1, returns without
    // working.
    const std::uint64_t generation = ++_state->generation;
    // The lock is still held, so a callback firing at once cannot clear pending before the new id
    // is stored.
    _state->pending = _scheduler.schedule(delay, [state = _state, generation, work = std::move(work)] {
        {
            std::lock_guard guard(state->mutex);
            if (state->closed || state->generation != generation)
                return;
            state->pending = 0;
            ++state->running;
        }
        // Runs unlocked, since schedule() and cancel() called from the work take the same mutex.
        work();
        {
            std::lock_guard guard(state->mutex);
            --state->running;
        }
        state->idle.notify_all();
    });
}

void DelayedTask::cancel()
{
    std::lock_guard guard(_state->mutex);
    ++_state->generation;
    if (_state->pending)
        _scheduler.cancel(std::exchange(_state->pending, 0));
}

} // namespace orbvane::daemon
