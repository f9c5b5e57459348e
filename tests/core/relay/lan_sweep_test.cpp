/*
 * Checks the periodic sweep that looks for known devices on the own networks and records in the
 * candidate store where they answered. The fixture joins a hand-moved clock, a real store and a
 * fake probe, so a run depends on the time, the store's pause state and the arguments. A run
 * returns the names of the devices found, and the list of probed targets shows whether anyone was
 * asked.
 */
#include "core/relay/lan_sweep.h"

#include "core/relay/peer_candidate_store.h"
#include "core/util/clock.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::runTask;

// The device d2 of slot T answers at 192.168.1.7:8080; every probe is
// recorded.
struct SweepFixture : ::testing::Test {
    QCoro::Task<QStringList> sweep(QStringList peers = {"d2"}, QString token = "T", bool running = true,
                                   QStringList own = {"192.168.1.10"})
    {
        return lan.run(std::move(peers), std::move(token), running, std::move(own), 8080);
    }
    ManualClock clock{10'000'000};
    PeerCandidateStore store{clock};
    QStringList probed;
    // Built last because it takes the clock and the store declared above. The probe answers with
    // token and device, "T/d2", while a sweep returns the bare "d2".
    LanSweep lan{clock, store, [this](QString target, QString token) -> QCoro::Task<std::optional<QString>> {
                     probed.append(target);
                     if (target == "192.168.1.7:8080")
                         co_return token + "/d2";
                     co_return std::nullopt;
                 }};
};

TEST_F(SweepFixture, TeachesTheStoreWhereADeviceAnswered)
{
    store.noteDirectEndpoints("d2", {"10.0.0.5:8080"});
    EXPECT_EQ(runTask(sweep()), QStringList({"d2"}));
    // The discovered address goes ahead of the one already stored, which is kept as a second
    // choice.
    EXPECT_EQ(store.exportEndpoints().value("d2"), QStringList({"192.168.1.7:8080", "10.0.0.5:8080"}));
    EXPECT_FALSE(lan.sweeping());
    EXPECT_FALSE(probed.contains("192.168.1.10:8080"));
}

TEST_F(SweepFixture, RunsAtMostOnceInTenMinutes)
{
    EXPECT_EQ(runTask(sweep()), QStringList({"d2"}));
    const auto asked = probed.size();
    // One second short of the interval is still refused; the next advance reaches it exactly,
    // which is enough.
    clock.advance(LanSweep::kIntervalMs - 1000);
    EXPECT_TRUE(runTask(sweep()).isEmpty());
    EXPECT_EQ(probed.size(), asked);
    clock.advance(1000);
    EXPECT_EQ(runTask(sweep()), QStringList({"d2"}));
    // A sweep with no own network asks nobody but still counts as one.
    clock.advance(LanSweep::kIntervalMs);
    probed.clear();
    EXPECT_TRUE(runTask(sweep({"d2"}, "T", true, {})).isEmpty());
    EXPECT_TRUE(runTask(sweep()).isEmpty());
    EXPECT_TRUE(probed.isEmpty());
}

TEST_F(SweepFixture, AsksNobodyWhenSomethingBlocksIt)
{
    EXPECT_TRUE(runTask(sweep({}, "T")).isEmpty());
    EXPECT_TRUE(runTask(sweep({"d2"}, "")).isEmpty());
    EXPECT_TRUE(runTask(sweep({"d2"}, "T", false)).isEmpty());
    // Three passes in a row with a direct failure make the store pause direct ways, and the sweep
    // obeys that pause.
    for (int pass = 0; pass < 3; ++pass)
        store.notePassResult(1, true);
    ASSERT_TRUE(store.directPaused());
    EXPECT_TRUE(runTask(sweep()).isEmpty());
    EXPECT_TRUE(probed.isEmpty());
    // None of these started the ten minutes.
    for (int pass = 0; pass < 10; ++pass)
        store.notePassResult(0, false);
    // The clock hasn't moved since the refusals, so this run succeeds only if they left the last
    // sweep time alone.
    EXPECT_EQ(runTask(sweep()), QStringList({"d2"}));
}

TEST_F(SweepFixture, TriesTheStoredPortsThenItsOwn)
{
    // Port 9000 is stored for two devices but tried once, and the tunnel endpoint adds its port
    // too. The ports come from other devices than the wanted d9.
    store.importEndpoints({{"d3", {"10.0.0.9:9000", "t:10.66.0.2:9001"}}, {"d4", {"10.0.0.8:9000"}}});
    EXPECT_TRUE(runTask(sweep({"d9"})).isEmpty());
    QStringList ports;
    for (const QString& target : probed) {
        const QString port = target.section(':', 1);
        if (!ports.contains(port))
            ports.append(port);
    }
    EXPECT_EQ(ports, QStringList({"9000", "9001", "8080"}));
    // Nobody answers as d9, so the sweep can't stop early and goes through 3 * 253 = 759 targets,
    // below the cap of 900.
    EXPECT_EQ(probed.size(), 3 * 253);
}

} // namespace
} // namespace orbvane
