/*
 * Runs real Qt timers in the event loop and checks that a handle may be replaced or dropped at
 * moments when that is delicate: from inside its own callback, and before it has fired.
 */
#include "core/util/qt_timer_source.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <memory>

namespace orbvane {
namespace {

// A retry that arms its successor from inside its own callback drops the
// handle that is firing.
TEST(QtTimerSource, CallbackMayReplaceItsOwnHandle)
{
    QtTimerSource timers;
    std::unique_ptr<TimerHandle> handle;
    int fired = 0;
    std::function<void()> arm = [&] {
        // On the second and third arming this assignment destroys the handle whose callback is
        // still on the stack.
        handle = timers.oneShot(1, [&] {
            ++fired;
            if (fired < 3)
                arm();
            else
                handle.reset();
        });
    };
    arm();
    // Ends the loop if the timers fail to fire, so the test fails instead of hanging.
    QDeadlineTimer limit(20'000);
    while (fired < 3 && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    EXPECT_EQ(fired, 3);
    EXPECT_EQ(handle, nullptr);
}

TEST(QtTimerSource, DroppedHandleNeverFires)
{
    QtTimerSource timers;
    bool fired = false;
    auto handle = timers.oneShot(1, [&] { fired = true; });
    EXPECT_TRUE(handle->isActive());
    handle.reset();
    bool later = false;
    // Due well after the dropped timer would have been, so once it fires the other has had its
    // chance.
    auto marker = timers.oneShot(20, [&] { later = true; });
    QDeadlineTimer limit(20'000);
    while (!later && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    EXPECT_TRUE(later);
    EXPECT_FALSE(fired);
}

} // namespace
} // namespace orbvane
