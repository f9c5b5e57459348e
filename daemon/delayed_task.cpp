#include "daemon/delayed_task.h"

namespace orbvane::daemon {

DelayedTask::DelayedTask() : _worker([this] { loop(); }) {}

DelayedTask::~DelayedTask()
{
    {
        std::lock_guard guard(_mutex);
        _ending = true;
    }
    _wake.notify_all();
    _worker.join();
}

void DelayedTask::schedule(std::chrono::milliseconds delay, std::function<void()> work)
{
    {
        std::lock_guard guard(_mutex);
        _due = std::chrono::steady_clock::now() + delay;
        _work = std::move(work);
    }
    _wake.notify_all();
}

void DelayedTask::cancel()
{
    std::lock_guard guard(_mutex);
    _due.reset();
    _work = nullptr;
}

void DelayedTask::loop()
{
    std::unique_lock guard(_mutex);
    while (!_ending) {
        if (!_due) {
            _wake.wait(guard);
            continue;
        }
        if (std::chrono::steady_clock::now() < *_due) {
            _wake.wait_until(guard, *_due);
            continue;
        }
        auto work = std::move(_work);
        _due.reset();
        _work = nullptr;
        guard.unlock();
        if (work)
            work();
        guard.lock();
    }
}

} // namespace orbvane::daemon
