#pragma once

#include "daemon/scheduler.h"

#include <chrono>
#include <functional>
#include <memory>

namespace orbvane::daemon {

// At most one pending piece of work, run by the scheduler after a delay;
// scheduling again replaces (and so pushes back) what is pending. cancel()
// never waits for work already running, so running work may call cancel()
// and schedule() itself. The destructor drops what is pending and waits for
// work that runs, so work may use its owner's members; it must not be
// called from that work.
class DelayedTask {
public:
    explicit DelayedTask(Scheduler& scheduler);
    ~DelayedTask();
    DelayedTask(const DelayedTask&) = delete;
    DelayedTask& operator=(const DelayedTask&) = delete;

    void schedule(std::chrono::milliseconds delay, std::function<void()> work);
    void cancel();

private:
    struct State;

    Scheduler& _scheduler;
    // Shared with what is scheduled, which the scheduler may still hold
    // after this is gone.
    std::shared_ptr<State> _state;
};

} // namespace orbvane::daemon
