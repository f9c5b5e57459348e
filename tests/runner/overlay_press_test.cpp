/*
 * Drives a press on a panel through its outcomes (tap, double tap, drag, long press) and checks
 * the short flash shown on firing. Each sequence runs press, then moves or time, then release,
 * whose result names the outcome. Time comes from a manual clock that moves only when a test
 * advances it, so the limits are checked to the millisecond without real waiting.
 */
#include "core/util/clock.h"
#include "core/util/manual_timer_source.h"
#include "runner/overlays/overlay_press.h"
#include "runner/overlays/press_flash.h"

#include <gtest/gtest.h>

using namespace orbvane;
using Release = OverlayPress::Release;

namespace {

class OverlayPressTest : public ::testing::Test {
protected:
    // Declared before the timers, which are built on it.
    ManualClock clock;
    ManualTimerSource timers{clock};
    int holds = 0;
};

struct MoveCase {
    const char* name;
    QPointF to;
    Release release;
};

} // namespace

TEST_F(OverlayPressTest, SixPixelsIsStillAClickAndAnyMoreIsADrag)
{
    // Distance is measured from the press at 100,100, and the limit itself still belongs to the
    // click.
    const MoveCase cases[] = {
        {"no move", {100, 100}, Release::tap},        {"exactly 6 px", {106, 100}, Release::tap},
        {"exactly 6 px up", {100, 94}, Release::tap}, {"6.1 px", {106.1, 100}, Release::dragEnd},
        {"7 px up", {100, 93}, Release::dragEnd},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        OverlayPress press(timers, OverlayPress::kMenuHoldMs, [this] { ++holds; });
        press.press({100, 100});
        press.move(c.to);
        EXPECT_EQ(press.release(1), c.release);
    }
}

TEST_F(OverlayPressTest, ADragMovesByEachStepOnceItCrossesTheThresholdAndCancelsTheHold)
{
    OverlayPress press(timers, OverlayPress::kCaptureHoldMs, [this] { ++holds; });
    press.press({100, 100});
    // Within the threshold nothing is returned, yet the position is remembered: the next step is
    // 110 - 103 = 7 across and 2 down, not 10 from the press point.
    EXPECT_EQ(press.move({103, 100}), QPointF());
    // The whole step since the last event moves the panel.
    EXPECT_EQ(press.move({110, 102}), QPointF(7, 2));
    EXPECT_EQ(press.move({111, 102}), QPointF(1, 0));
    EXPECT_FALSE(press.holdPending());
    timers.advance(2000);
    EXPECT_EQ(holds, 0);
    EXPECT_EQ(press.release(1), Release::dragEnd);
}

TEST_F(OverlayPressTest, HoldingFiresTheLongPressOnceAtItsTimeAndTheReleaseDoesNothing)
{
    for (const int holdMs : {OverlayPress::kMenuHoldMs, OverlayPress::kCaptureHoldMs}) {
        SCOPED_TRACE(holdMs);
        holds = 0;
        OverlayPress press(timers, holdMs, [this] { ++holds; });
        press.press({10, 10});
        // One millisecond short of the limit, to pin the exact moment at which the hold fires.
        timers.advance(holdMs - 1);
        EXPECT_EQ(holds, 0);
        timers.advance(1);
        EXPECT_EQ(holds, 1);
        timers.advance(5000);
        EXPECT_EQ(holds, 1);
        // A small wobble after the hold is no drag.
        press.move({12, 12});
        EXPECT_EQ(press.release(1), Release::nothing);
        // A quick press after it is a click again.
        press.press({10, 10});
        EXPECT_EQ(press.release(1), Release::tap);
        EXPECT_EQ(holds, 1);
    }
}

TEST_F(OverlayPressTest, WhileRecordingNoHoldStartsAndEveryClickIsTheLongPress)
{
    OverlayPress press(timers, OverlayPress::kCaptureHoldMs, [this] { ++holds; });
    // The flag marks a running recording. It is given to both press and release: the first then
    // starts no hold timer, and the second reports a long press whatever the click count.
    press.press({10, 10}, true);
    EXPECT_FALSE(press.holdPending());
    timers.advance(2000);
    EXPECT_EQ(holds, 0);
    EXPECT_EQ(press.release(1, true), Release::longPress);
    press.press({10, 10}, true);
    EXPECT_EQ(press.release(2, true), Release::longPress);
}

TEST_F(OverlayPressTest, ADoubleClickIsATapThenADoubleTap)
{
    OverlayPress press(timers, OverlayPress::kCaptureHoldMs, [this] { ++holds; });
    press.press({10, 10});
    EXPECT_EQ(press.release(1), Release::tap);
    press.press({10, 10});
    // The argument is the click count, and 2 turns the second release into a double tap; the first
    // tap has already been reported by then.
    EXPECT_EQ(press.release(2), Release::doubleTap);
    EXPECT_EQ(holds, 0);
}

TEST_F(OverlayPressTest, TheFlashLastsNinetyMillisecondsAndRestartsOnAnotherFire)
{
    PressFlash flash(timers);
    int redraws = 0;
    flash.fire([&redraws] { ++redraws; });
    EXPECT_TRUE(flash.active());
    EXPECT_EQ(redraws, 1);
    timers.advance(60);
    flash.fire([&redraws] { ++redraws; });
    timers.advance(60);
    // The first period was replaced: still on 120 ms after the first fire.
    EXPECT_TRUE(flash.active());
    // Now 150 ms after the first fire and 90 ms after the second, so the flash ends. The three
    // redraws are one for each fire and one for going off.
    timers.advance(30);
    EXPECT_FALSE(flash.active());
    EXPECT_EQ(redraws, 3);
}
