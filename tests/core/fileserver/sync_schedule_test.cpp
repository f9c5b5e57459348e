/*
 * Checks the pure timing and selection rules of the sync schedule with tables of inputs and
 * expected results; no clock or network is involved.
 */
#include "core/fileserver/sync_schedule.h"

#include <gtest/gtest.h>

using namespace orbvane;

TEST(SyncSchedule, PollDelayIsEightTimesItsDurationWithinBounds)
{
    struct Case {
        qint64 tookMs;
        qint64 nextMs;
    };
    // 500 ms is where the lower bound stops applying (8 x 500 = 4'000) and 22'500 ms where the
    // upper one is reached (8 x 22'500 = 180'000).
    const Case cases[] = {
        {0, 4'000},        {100, 4'000},      {500, 4'000},      {2'000, 16'000},
        {22'500, 180'000}, {30'000, 180'000}, {40'000, 180'000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileserver::nextPollDelayMs(c.tookMs), c.nextMs) << c.tookMs;
}

TEST(SyncSchedule, PeerSegsGivenBeforeLastBeforeStored)
{
    const QStringList stored{"d9"}, given{"d2"}, last{"d3"};
    EXPECT_EQ(fileserver::effectivePeerSegs(stored, given, last), given);
    // An empty list means no choice, so the next source is used.
    EXPECT_EQ(fileserver::effectivePeerSegs(stored, {}, last), last);
    EXPECT_EQ(fileserver::effectivePeerSegs(stored, {}, {}), stored);
}

TEST(SyncSchedule, MissBackoffGrowsThenHolds)
{
    struct Case {
        int misses;
        qint64 ms;
    };
    // The step holds from four misses on; 40 checks that large counts stay within it.
    const Case cases[] = {
        {0, 60'000}, {1, 120'000}, {2, 300'000}, {3, 600'000}, {4, 1'200'000}, {5, 1'200'000}, {40, 1'200'000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileserver::missBackoffMs(c.misses), c.ms) << c.misses;
}
