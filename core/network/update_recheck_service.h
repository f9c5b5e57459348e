#pragma once

#include "core/util/timer_source.h"

#include <QCoroTask>

#include <functional>
#include <memory>

namespace orbvane {

// Runs the update check again every 3 hours for the whole run, so a
// version published meanwhile shows without a restart. The first re-check
// comes 3 hours after start(); a tick that finds the previous check still
// running is dropped, not queued. Lives on the event loop.
class UpdateRecheckService {
public:
    static constexpr qint64 kIntervalMs = 3LL * 60 * 60 * 1000;

    using Check = std::function<QCoro::Task<void>()>;

    UpdateRecheckService(TimerSource& timers, Check check);

    // A second call while started does nothing.
    void start();
    void stop();
    bool running() const { return _running; }

    // One re-check; a failure of the check is logged and ignored.
    QCoro::Task<void> tick();

private:
    TimerSource& _timers;
    Check _check;
    std::unique_ptr<TimerHandle> _timer;
    bool _running = false;
};

} // namespace orbvane
