#pragma once

#include "core/util/timer_source.h"

namespace orbvane {

// Timers of the running Qt event loop.
class QtTimerSource : public TimerSource {
public:
    std::unique_ptr<TimerHandle> oneShot(qint64 delayMs, std::function<void()> callback) override;
    std::unique_ptr<TimerHandle> periodic(qint64 intervalMs, std::function<void()> callback) override;
};

} // namespace orbvane
