/*
 * Moves a hand-driven clock forward and checks which timers fire, in which order and at what clock
 * time. Timers are made on a ManualTimerSource tied to the clock, and they run only inside
 * advance().
 */
#include "core/util/manual_timer_source.h"

#include <gtest/gtest.h>

namespace orbvane {
namespace {

TEST(ManualTimerSource, FiresInTimeOrderWithTheClockAtTheDueTime)
{
    ManualClock clock(1000);
    ManualTimerSource timers(clock);
    std::vector<std::pair<char, qint64>> fired;
    const auto late = timers.oneShot(300, [&] { fired.emplace_back('b', clock.nowMs()); });
    const auto tick = timers.periodic(100, [&] { fired.emplace_back('p', clock.nowMs()); });
    const auto early = timers.oneShot(50, [&] { fired.emplace_back('a', clock.nowMs()); });

    timers.advance(250);
    EXPECT_EQ(fired, (std::vector<std::pair<char, qint64>>{{'a', 1050}, {'p', 1100}, {'p', 1200}}));
    EXPECT_EQ(clock.nowMs(), 1250);
    EXPECT_FALSE(early->isActive());
    // The clock stands at 1250. The one-shot is due at 1000 + 300 and the periodic timer, last
    // fired at 1200, is due at 1300 too, so both have 50 left.
    EXPECT_EQ(timers.pendingDelays(), (std::vector<qint64>{50, 50}));
}

TEST(ManualTimerSource, CancelledAndDroppedTimersNeverFire)
{
    ManualClock clock;
    ManualTimerSource timers(clock);
    int fired = 0;
    auto cancelled = timers.oneShot(10, [&] { ++fired; });
    cancelled->cancel();
    timers.oneShot(10, [&] { ++fired; }); // the handle is dropped at once
    timers.advance(100);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(timers.pendingDelays().empty());
}

TEST(ManualTimerSource, ACallbackMayStartTheNextTimer)
{
    ManualClock clock;
    ManualTimerSource timers(clock);
    std::vector<qint64> at;
    std::unique_ptr<TimerHandle> next;
    std::function<void()> again = [&] {
        at.push_back(clock.nowMs());
        // Replaces the handle whose callback is running. The delay grows with the number of runs:
        // 1000, 2000 and 3000 after the first, hence the times 2000, 4000 and 7000. The next would
        // be due at 11000, beyond the advance.
        next = timers.oneShot(qint64(at.size()) * 1000, again);
    };
    next = timers.oneShot(1000, again);
    timers.advance(7000);
    EXPECT_EQ(at, (std::vector<qint64>{1000, 2000, 4000, 7000}));
}

} // namespace
} // namespace orbvane
