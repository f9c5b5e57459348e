/*
 * Checks how repeated "device not seen" answers lead to stronger healing steps, how often a probe
 * may start, and how the note and restart reason are worded. A ManualClock supplies the time, so
 * the interval is tested without waiting. Each test that needs a watch builds its own, so no count
 * of misses carries over.
 */
#include "core/relay/addressability_watch.h"

#include "core/util/clock.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

namespace orbvane {
namespace {

TEST(AddressabilityWatch, EscalatesFromReconnectToAppRestart)
{
    ManualClock clock{1'000'000};
    AddressabilityWatch watch(clock);
    // The last step is listed twice because it repeats: a fourth miss asks for restartApp again.
    const RelayHealStep expected[] = {RelayHealStep::reconnect, RelayHealStep::restartAgent, RelayHealStep::restartApp,
                                      RelayHealStep::restartApp};
    for (const RelayHealStep step : expected)
        EXPECT_EQ(watch.noteAnswer(false), step);
    EXPECT_EQ(watch.misses(), 4);
    // No answer changes nothing; a pass starts over.
    EXPECT_EQ(watch.noteAnswer(std::nullopt), RelayHealStep::none);
    EXPECT_EQ(watch.misses(), 4);
    EXPECT_EQ(watch.noteAnswer(true), RelayHealStep::none);
    EXPECT_EQ(watch.noteAnswer(false), RelayHealStep::reconnect);
}

TEST(AddressabilityWatch, ProbesAtMostEveryThreeMinutes)
{
    ManualClock clock{1'000'000};
    AddressabilityWatch watch(clock);
    EXPECT_TRUE(watch.startProbe());
    // One millisecond short of the interval is still refused. That refusal must not restart the
    // interval, or the call 1 ms later would fail too.
    clock.advance(AddressabilityWatch::kMinIntervalMs - 1);
    EXPECT_FALSE(watch.startProbe());
    clock.advance(1);
    EXPECT_TRUE(watch.startProbe());
    EXPECT_FALSE(watch.startProbe());
}

TEST(AddressabilityWatch, WritesTheNoteAndTheReason)
{
    EXPECT_EQ(AddressabilityWatch::noteText("r1.example:8443", "tok", "d1", 2, RelayHealStep::restartAgent),
              "Релей не видит устройство (r1.example:8443, слот tok/d1), подряд: 2 → restartAgent");
    // An empty relay address is shown as "?".
    EXPECT_EQ(AddressabilityWatch::noteText("", "tok", "d1", 1, RelayHealStep::reconnect),
              "Релей не видит устройство (?, слот tok/d1), подряд: 1 → reconnect");
    EXPECT_EQ(AddressabilityWatch::restartReason(3), "релей не видит устройство 3 проверки подряд");
    EXPECT_EQ(toString(RelayHealStep::restartApp), "RelayHealStep.restartApp");
}

} // namespace
} // namespace orbvane
