/*
 * Checks the timing rules of three classes: RealScheduler on live threads, DelayedTask on top of
 * either scheduler, and ManualScheduler, whose clock a test moves with advance(). Tasks of the
 * real scheduler run on other threads, so those cases meet them through promises, atomics and
 * polling. The manual-clock cases use plain variables and read them straight after advance(),
 * because due tasks run inside that call. Whatever a task captures by reference is declared so
 * that it outlives the task.
 */
#include "daemon/delayed_task.h"
#include "daemon/real_scheduler.h"

#include "tests/daemon/support/daemon_test_support.h"
#include "tests/daemon/support/manual_scheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

using namespace orbvane::daemon;
using namespace orbvane::daemon::test;
using namespace std::chrono_literals;

// --- the real scheduler

TEST(RealScheduler, RunsTasksAfterTheirDelayOnAnotherThread)
{
    RealScheduler scheduler;
    std::promise<std::thread::id> ranOn;
    // Taken before schedule(), so the measured span can only be longer than the delay; taken after
    // it, a punctual task could seem to run just short of 60ms.
    const auto scheduledAt = scheduler.now();
    std::atomic<Scheduler::Clock::time_point> ranAt{};
    scheduler.schedule(60ms, [&] {
        ranAt = scheduler.now();
        ranOn.set_value(std::this_thread::get_id());
    });
    auto ran = ranOn.get_future();
    // ASSERT rather than EXPECT, because get() on a future that never became ready would block for
    // good.
    ASSERT_EQ(ran.wait_for(5s), std::future_status::ready);
    EXPECT_NE(ran.get(), std::this_thread::get_id());
    EXPECT_GE(ranAt.load() - scheduledAt, 60ms);
}

TEST(RealScheduler, CancelledTaskNeverRuns)
{
    RealScheduler scheduler;
    std::atomic<int> runs = 0;
    const auto id = scheduler.schedule(30ms, [&] { ++runs; });
    // Adding 10 tells the two tasks apart: 10 means only this one ran, 11 that the cancelled one
    // ran too. It is due 30ms after the cancelled one.
    scheduler.schedule(60ms, [&] { runs += 10; });
    scheduler.cancel(id);
    EXPECT_TRUE(eventually([&] { return runs == 10; }));
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(runs, 10);
}

// A stop waits for its engine while the SIGKILL that ends it is still to
// come: a task must be able to wait for a later one.
TEST(RealScheduler, TaskMayWaitForALaterTask)
{
    RealScheduler scheduler;
    std::promise<void> later;
    std::promise<void> done;
    // The outer task holds its thread until the inner one has run, so a scheduler with a single
    // thread for its tasks would hang here and fail the 5s wait.
    scheduler.schedule(0ms, [&] {
        scheduler.schedule(20ms, [&] { later.set_value(); });
        later.get_future().wait();
        done.set_value();
    });
    EXPECT_EQ(done.get_future().wait_for(5s), std::future_status::ready);
}

TEST(RealScheduler, EndingDropsPendingAndWaitsForRunning)
{
    std::atomic<bool> pendingRan = false;
    std::atomic<bool> runningFinished = false;
    std::promise<void> started;
    {
        RealScheduler scheduler;
        scheduler.schedule(0ms, [&] {
            started.set_value();
            std::this_thread::sleep_for(100ms);
            runningFinished = true;
        });
        scheduler.schedule(10s, [&] { pendingRan = true; });
        // The scheduler must end while the first task is running; without this wait the task might
        // still be pending and be dropped.
        started.get_future().wait();
    }
    EXPECT_TRUE(runningFinished);
    EXPECT_FALSE(pendingRan);
}

// --- delayed work

TEST(DelayedTask, SchedulingAgainPushesTheWorkBack)
{
    ManualScheduler clock;
    DelayedTask task(clock);
    std::vector<std::string> ran;
    task.schedule(100ms, [&] { ran.push_back("first"); });
    clock.advance(60ms);
    // The first work was due at 100ms. This call at 60ms moves the due time to 160ms, so the next
    // advance stops at 159ms, past the old time, with nothing run.
    task.schedule(100ms, [&] { ran.push_back("second"); });
    clock.advance(99ms);
    EXPECT_TRUE(ran.empty());
    clock.advance(1ms);
    EXPECT_EQ(ran, std::vector<std::string>{"second"});
    EXPECT_EQ(clock.pending(), 0u);
}

TEST(DelayedTask, CancelDropsThePendingWork)
{
    ManualScheduler clock;
    DelayedTask task(clock);
    int runs = 0;
    task.schedule(10ms, [&] { ++runs; });
    task.cancel();
    clock.advance(1s);
    EXPECT_EQ(runs, 0);
    // Usable again after a cancel.
    task.schedule(10ms, [&] { ++runs; });
    clock.advance(10ms);
    EXPECT_EQ(runs, 1);
}

TEST(DelayedTask, WorkMayRescheduleAndCancelItself)
{
    ManualScheduler clock;
    DelayedTask task(clock);
    int runs = 0;
    // Runs at 10, 20 and 30ms within the single advance(1s). The third run calls cancel() from
    // inside the work, so cancel() must not wait for running work to end.
    std::function<void()> tick = [&] {
        if (++runs == 3) {
            task.cancel();
            return;
        }
        task.schedule(10ms, tick);
    };
    task.schedule(10ms, tick);
    clock.advance(1s);
    EXPECT_EQ(runs, 3);
}

TEST(DelayedTask, EndingDropsPendingWork)
{
    ManualScheduler clock;
    int runs = 0;
    {
        DelayedTask task(clock);
        task.schedule(10ms, [&] { ++runs; });
    }
    clock.advance(1s);
    EXPECT_EQ(runs, 0);
}

TEST(DelayedTask, EndingWaitsForRunningWork)
{
    RealScheduler scheduler;
    std::promise<void> started;
    std::atomic<bool> finished = false;
    {
        DelayedTask task(scheduler);
        task.schedule(0ms, [&] {
            started.set_value();
            std::this_thread::sleep_for(100ms);
            finished = true;
        });
        started.get_future().wait();
    }
    EXPECT_TRUE(finished);
}

// --- the manual clock the other tests run on

TEST(ManualScheduler, RunsDueTasksInOrderAtTheirTime)
{
    ManualScheduler clock;
    const auto start = clock.now();
    std::vector<std::pair<std::string, std::chrono::milliseconds>> ran;
    const auto record = [&](std::string name) {
        // The name is copied because the parameter is gone once record() returns, while the task
        // runs later.
        return [&, name] {
            ran.emplace_back(name, std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start));
        };
    };
    clock.schedule(20ms, record("b"));
    clock.schedule(10ms, [&] {
        record("a")();
        clock.schedule(5ms, record("a+5"));
    });
    clock.schedule(20ms, record("c"));
    clock.schedule(31ms, record("late"));
    // During the advance now() stands at each task's own due time: the task added at 10ms runs at
    // 15ms, not 35ms. "b" and "c" tie at 20ms and keep their scheduling order; 31ms stays pending.
    clock.advance(30ms);
    using Ran = std::vector<std::pair<std::string, std::chrono::milliseconds>>;
    EXPECT_EQ(ran, (Ran{{"a", 10ms}, {"a+5", 15ms}, {"b", 20ms}, {"c", 20ms}}));
    EXPECT_EQ(clock.now() - start, 30ms);
    EXPECT_EQ(clock.pending(), 1u);
}
