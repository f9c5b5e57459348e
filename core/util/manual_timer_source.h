#pragma once

#include "core/util/clock.h"
#include "core/util/timer_source.h"

#include <vector>

namespace orbvane {

// Timers that fire only when a test moves its ManualClock through advance().
class ManualTimerSource : public TimerSource {
public:
    explicit ManualTimerSource(ManualClock& clock) : _clock(clock) {}

    std::unique_ptr<TimerHandle> oneShot(qint64 delayMs, std::function<void()> callback) override;
    std::unique_ptr<TimerHandle> periodic(qint64 intervalMs, std::function<void()> callback) override;

    // Moves the clock forward, firing every timer that falls due on the way
    // in time order, each with the clock set to its due time.
    void advance(qint64 ms);
    // The time left until each active timer fires, soonest first.
    std::vector<qint64> pendingDelays() const;

    struct Entry;

private:
    std::unique_ptr<TimerHandle> add(qint64 ms, bool periodic, std::function<void()> callback);
    std::shared_ptr<Entry> nextDue(qint64 until) const;

    ManualClock& _clock;
    std::vector<std::weak_ptr<Entry>> _entries;
};

} // namespace orbvane
