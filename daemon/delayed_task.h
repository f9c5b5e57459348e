#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace orbvane::daemon {

// At most one pending piece of work, run on a worker thread of its own after
// a delay; scheduling again replaces (and so pushes back) what is pending.
// cancel() never waits for work already running, so running work may call
// cancel() and schedule() itself.
class DelayedTask {
public:
    DelayedTask();
    ~DelayedTask();
    DelayedTask(const DelayedTask&) = delete;
    DelayedTask& operator=(const DelayedTask&) = delete;

    void schedule(std::chrono::milliseconds delay, std::function<void()> work);
    void cancel();

private:
    void loop();

    std::mutex _mutex;
    std::condition_variable _wake;
    std::optional<std::chrono::steady_clock::time_point> _due;
    std::function<void()> _work;
    bool _ending = false;
    std::thread _worker;
};

} // namespace orbvane::daemon
