/*
 * Replays recorded drags through SwipeVelocity and checks the horizontal speed it reports at the
 * lift, per second and negative for leftwards. A drag is one start, any number of moves and one
 * end, in that order. Speed comes from the latest samples, while distance is measured from the
 * press.
 */
#include "features/shell/swipe_velocity.h"

#include <gtest/gtest.h>

#include <QList>

#include <optional>

using namespace orbvane;

namespace {

// A drag as (ms, x) samples: the first is the press, the last the lift.
std::optional<double> endVelocity(const QList<std::pair<qint64, double>>& drag)
{
    SwipeVelocity swipe;
    swipe.start(drag.first().first, QPointF(drag.first().second, 0));
    for (qsizetype i = 1; i + 1 < drag.size(); ++i)
        swipe.move(drag[i].first, QPointF(drag[i].second, 0));
    return swipe.end(drag.last().first, QPointF(drag.last().second, 0));
}

} // namespace

// Only the last tenth of a second counts, whatever the drag did before it.
TEST(SwipeVelocity, JudgesTheDragOnItsLastHundredMilliseconds)
{
    struct Case {
        const char* name;
        QList<std::pair<qint64, double>> drag;
        double velocity;
    };
    // In the creep case the sample exactly 100 ms old still counts: (160 - 260) / 0.1 s is -1000,
    // where starting from 950 ms would give -2000. A press and lift in the same millisecond count
    // as 1 ms apart, so 200 / 0.001 s is 200000.
    const QList<Case> cases{
        {"a quick flick", {{0, 300}, {20, 250}, {40, 200}}, -2500},
        {"a slow creep ending in a flick", {{0, 300}, {500, 280}, {900, 260}, {950, 260}, {1000, 160}}, -1000},
        {"a fast start that stops before the lift", {{0, 300}, {50, 100}, {60, 100}, {400, 100}, {500, 100}}, 0},
        {"a rest longer than the window, then the lift", {{0, 300}, {50, 100}, {300, 100}}, 0},
        {"press and lift in the same millisecond", {{0, 100}, {0, 300}}, 200000},
        {"rightwards", {{0, 100}, {1000, 100}, {1050, 130}, {1100, 200}}, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto velocity = endVelocity(c.drag);
        ASSERT_TRUE(velocity.has_value());
        EXPECT_DOUBLE_EQ(*velocity, c.velocity);
    }
}

TEST(SwipeVelocity, AnEndWithoutAStartIsNoSwipeAndDistanceSpansTheWholeDrag)
{
    SwipeVelocity swipe;
    EXPECT_EQ(swipe.end(10, QPointF(5, 5)), std::nullopt);

    swipe.start(0, QPointF(300, 10));
    for (int ms = 10; ms <= 1000; ms += 10)
        swipe.move(ms, QPointF(300 - ms / 10.0, 10));
    swipe.end(1010, QPointF(150, 30));
    // The press at (300, 10) is the origin: 150 - 300 and 30 - 10.
    EXPECT_EQ(swipe.distance(), QPointF(-150, 20));
}
