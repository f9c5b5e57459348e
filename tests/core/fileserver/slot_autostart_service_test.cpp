/*
 * Runs the slot autostart service against real core services with a manual clock and timer source,
 * so that retry delays of up to a minute pass at once. The fixture builds the services under
 * temporary directories; a test then prepares slots and preferences, calls makeService and starts
 * the first pass with ensureStarted. Results come back through the kicks list, the pending timer
 * delays and the state of the slot controllers. Later passes come from fireRetry or a direct kick.
 */
#include "core/fileserver/slot_autostart_service.h"

#include "core/app/core_services.h"
#include "core/fileserver/file_server_controller.h"
#include "core/network/billing_account.h"
#include "core/storage/memory_keychain.h"
#include "core/storage/preference_keys.h"
#include "core/storage/routing_repository.h"
#include "core/util/manual_timer_source.h"
#include "tests/support/free_port.h"
#include "tests/support/run_task.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::runTask;
using test::TempDir;

class SlotAutostartTest : public ::testing::Test {
protected:
    SlotAutostartTest() : timers(*clock)
    {
        // HOME points at a temporary directory before the services are built, so that nothing they
        // create under it lands in the real one.
        home.set("HOME", homeDir.path().toUtf8());
        CoreServices::Options options;
        options.paths = AppPaths::under(dir.path());
        options.keychain = std::make_unique<MemoryKeychain>();
        // Ownership of the clock moves to the services here; the raw pointer stays usable only as
        // long as they live.
        options.clock = std::unique_ptr<Clock>(clock);
        options.fileServerBindAddress = QHostAddress(QHostAddress::LocalHost);
        services = std::make_unique<CoreServices>(std::move(options));
        services->reconcileSlots();
        active = routing().getOrCreateClientId();
    }

    ~SlotAutostartTest() override
    {
        // The service goes first: it holds references into the services, and a pass still to come
        // could raise a server that the loop below has just stopped.
        service.reset();
        for (const auto& id : services->slotIds())
            runTask(services->fileServerController(id)->stop());
        runTask(services->flush());
    }

    RoutingRepository& routing() { return services->routing(); }
    FileServerController& ctrl(const QString& id) { return *services->fileServerController(id); }

    void makeService()
    {
        service = std::make_unique<SlotAutostartService>(SlotAutostartDeps{
            .routing = routing(),
            .controllerFor = [this](const QString& id) { return services->fileServerController(id); },
            .getAccount = [this](QString id) -> QCoro::Task<BillingAccount> {
                // Logs the slot of each request, so that a test can count account refreshes.
                accountCalls.append(id);
                // A copy: QCoro moves from what co_return names.
                BillingAccount copy = account;
                co_return copy;
            },
            .clock = *clock,
            .timers = timers,
        });
        // One entry per finished pass: true when it settled, false when the service still has
        // something to retry.
        QObject::connect(service.get(), &SlotAutostartService::kicked, [this](bool settled) { kicks.append(settled); });
    }

    // A root and a free port; remote access left as it is.
    void giveRoot(const QString& id)
    {
        const QString root = dir.path() + QStringLiteral("/root-") + id;
        QDir().mkpath(root);
        // Set before the controller gets its root, so that the one-time switching on of remote
        // access counts as done and tests control that setting themselves.
        runTask(routing().setSlotValue(prefkeys::kFsRemoteAutoOnce, id, true));
        runTask(ctrl(id).ready());
        runTask(ctrl(id).setRoot(root));
        runTask(ctrl(id).setPort(test::freeLoopbackPort()));
    }

    void ensureStarted() { runTask(service->ensureStarted()); }

    // Moves time to the pending retry and waits for its kick.
    void fireRetry()
    {
        const auto delays = timers.pendingDelays();
        // A failed ASSERT returns from this helper only, not from the test that called it.
        ASSERT_EQ(delays.size(), 1u);
        const qsizetype before = kicks.size();
        timers.advance(delays.front());
        // Waits for the new timer as well as the kick, because callers read the next pending delay
        // straight away. The 20 seconds are real time, while the retry delay is manual.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return kicks.size() > before && timers.pendingDelays().size() == 1; }, 20'000));
    }

    TempDir dir;
    TempDir homeDir;
    test::ScopedEnv home;
    // Declared ahead of timers, as members are initialised in declaration order and the
    // constructor passes *clock to timers.
    ManualClock* clock = new ManualClock(1'000'000);
    ManualTimerSource timers;
    std::unique_ptr<CoreServices> services;
    std::unique_ptr<SlotAutostartService> service;
    QString active;
    BillingAccount account;
    QStringList accountCalls;
    QList<bool> kicks;
};

TEST_F(SlotAutostartTest, PlanRaisesRemoteSlotsThenSyncSlotsThenTheActiveOne)
{
    const QString remote = runTask(services->addAccountSlot());
    const QString synced = runTask(services->addAccountSlot());
    runTask(services->addAccountSlot());
    // Each slot gets in for a different reason: this one by its autostart preference, the next by
    // a root with remote access on, the third by being active.
    runTask(routing().setSlotValue(prefkeys::kRemoteAccessAutostart, remote, true));
    giveRoot(synced);
    runTask(ctrl(synced).setRemoteEnabled(true));
    makeService();

    // The slot added last is the active one now; the first is left out.
    const QString nowActive = routing().getOrCreateClientId();
    ASSERT_NE(nowActive, active);
    const auto planned = service->plan();
    EXPECT_EQ(planned.remote, QSet<QString>{remote});
    EXPECT_EQ(planned.raise, (QStringList{remote, synced, nowActive}));

    // With sync off, an enabled remote access alone no longer keeps the slot in the plan.
    runTask(ctrl(synced).setSyncEnabled(false));
    EXPECT_EQ(service->plan().raise, (QStringList{remote, nowActive}));
}

TEST_F(SlotAutostartTest, WithoutRootTheLadderRetriesThenHoldsAt30s)
{
    makeService();
    ensureStarted();
    EXPECT_EQ(kicks, QList<bool>{false});
    EXPECT_EQ(ctrl(active).state().error, QStringLiteral("Выберите папку и задайте пароль"));
    // The first delay is read before the loop, so eight retries give nine values; 30'000 is
    // reached at the seventh and then repeats.
    std::vector<qint64> delays{timers.pendingDelays().front()};
    for (int i = 0; i < 8; ++i) {
        fireRetry();
        delays.push_back(timers.pendingDelays().front());
    }
    EXPECT_EQ(delays, (std::vector<qint64>{2'000, 3'000, 5'000, 8'000, 13'000, 20'000, 30'000, 30'000, 30'000}));
}

TEST_F(SlotAutostartTest, StartedSlotSettlesAndRetriesEveryMinute)
{
    giveRoot(active);
    makeService();
    ensureStarted();
    EXPECT_TRUE(ctrl(active).state().running);
    EXPECT_EQ(kicks, QList<bool>{true});
    EXPECT_EQ(timers.pendingDelays(), std::vector<qint64>{60'000});
    // Stopping the server directly leaves the service's timer pending, so the next pass finds the
    // slot down and starts it again.
    runTask(ctrl(active).stop());
    fireRetry();
    EXPECT_TRUE(ctrl(active).state().running) << "the active slot's server comes back";
}

TEST_F(SlotAutostartTest, RemoteAccessIsRaisedOncePerRun)
{
    giveRoot(active);
    runTask(routing().setSlotValue(prefkeys::kRemoteAccessAutostart, active, true));
    makeService();
    ensureStarted();
    EXPECT_TRUE(ctrl(active).state().config.remoteEnabled);
    EXPECT_EQ(timers.pendingDelays(), std::vector<qint64>{60'000});

    // The autostart preference is not touched here, so the two passes below show that it is
    // applied once and does not override a later switch-off.
    runTask(ctrl(active).setRemoteEnabled(false));
    fireRetry();
    fireRetry();
    EXPECT_FALSE(ctrl(active).state().config.remoteEnabled) << "switched off after the raise: stays off";
    EXPECT_EQ(kicks.last(), true);
}

TEST_F(SlotAutostartTest, AccountsRefreshAtMostEvery120sAndStartAPass)
{
    giveRoot(active);
    account.email = QStringLiteral("user@example.com");
    BillingAccountDevice current;
    // Only the current device counts: id 5 gives the key d5 expected at the end, while id 9 must
    // not be picked.
    current.deviceId = 5;
    current.isCurrent = true;
    BillingAccountDevice other;
    other.deviceId = 9;
    account.devices = {current, other};
    makeService();
    ensureStarted();
    runTask(service->kick());
    EXPECT_EQ(accountCalls, QStringList{active}) << "two kicks, one refresh";
    EXPECT_GE(ctrl(active).syncRequests(), 1);

    // Exactly the limit, so the test also fixes the edge: a refresh is due at 120'000 ms, not just
    // after it.
    clock->advance(120'000);
    const int passes = ctrl(active).syncRequests();
    runTask(service->kick());
    EXPECT_EQ(accountCalls.size(), 2);
    EXPECT_EQ(ctrl(active).syncRequests(), passes + 1);
    // The key may reach the controller after the kick has returned, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ctrl(active).state().deviceKey == QLatin1String("d5"); }, 20'000));
}

TEST_F(SlotAutostartTest, RunningFlagsReadFalseRightAfterStart)
{
    const QString other = runTask(services->addAccountSlot());
    // Leftover flags are planted in both places they can live, the bare preference name and the
    // slot's own key, before the service exists. No slot is given a root, so no server start sets
    // them again.
    runTask(routing().preferences().setValue(prefkeys::kFsRunning, prefkeys::kFsRunning.bareName(), true));
    runTask(routing().setSlotValue(prefkeys::kFsRunning, other, true));
    makeService();
    ensureStarted();
    EXPECT_FALSE(routing().preferences().value(prefkeys::kFsRunning, prefkeys::kFsRunning.bareName()));
    EXPECT_FALSE(routing().slotValue(prefkeys::kFsRunning, other));
}

} // namespace
} // namespace orbvane
