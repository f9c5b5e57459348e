#pragma once

#include "daemon/scheduler.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace orbvane::daemon {

// The steady clock, and each task waiting and running on a thread of its
// own: a task may block until another one has run (a stop waits for the
// engine to end while its SIGKILL is still to come).
class RealScheduler : public Scheduler {
public:
    RealScheduler() = default;
    // Drops what has not started and waits for what runs.
    ~RealScheduler() override;
    RealScheduler(const RealScheduler&) = delete;
    RealScheduler& operator=(const RealScheduler&) = delete;

    Clock::time_point now() const override;
    TaskId schedule(std::chrono::milliseconds delay, std::function<void()> task) override;
    void cancel(TaskId id) override;

private:
    struct Entry {
        Clock::time_point due;
        bool cancelled = false;
        bool finished = false;
        std::thread thread;
    };

    void run(TaskId id, const std::function<void()>& task);
    void joinFinishedLocked();

    std::mutex _mutex;
    std::condition_variable _wake;
    std::map<TaskId, Entry> _entries;
    TaskId _lastId = 0;
    bool _ending = false;
};

} // namespace orbvane::daemon
