/*
 * Checks how Executors schedules work: serial lanes keep their jobs in order, share the io threads
 * fairly and finish their queue before the executors are destroyed, while the CPU pool respects
 * its thread bound. Jobs answer through futures, which awaited() turns into coroutine tasks for
 * runTask() to drive, so results and exceptions take the path a caller would see. Semaphores, a
 * gate and the Overlap counter fix the moments at which jobs run, instead of relying on timing
 * alone.
 */
#include "core/concurrency/executors.h"
#include "tests/support/run_task.h"

#include <QCoroFuture>
#include <QException>
#include <QMutex>
#include <QSemaphore>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace orbvane;
using orbvane::test::runTask;

namespace {

// Takes the future by value, so the coroutine frame holds its own handle while suspended. co_await
// rethrows a job's exception here, and the task passes it on.
template <typename T>
QCoro::Task<T> awaited(QFuture<T> future)
{
    co_return co_await future;
}

// How many jobs run at once, at most.
class Overlap {
public:
    void enter()
    {
        // The value of the increment itself is used; a separate read could already include another
        // thread.
        const int now = ++_running;
        int seen = _peak.load();
        // A failed exchange reloads seen. With now 2 and seen 1, another thread may store 3 first:
        // the exchange fails, seen becomes 3 and the loop ends without lowering the peak.
        while (now > seen && !_peak.compare_exchange_weak(seen, now)) {
        }
    }
    void leave() { --_running; }
    int peak() const { return _peak.load(); }
    int running() const { return _running.load(); }

private:
    std::atomic<int> _running{0};
    std::atomic<int> _peak{0};
};

void pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

// --- lanes --------------------------------------------------------------------

TEST(SerialLane, RunsItsJobsOneAtATimeInTheOrderGiven)
{
    // Four threads, so that only the lane can keep the jobs apart.
    Executors executors(Executors::Options{.cpuThreads = 1, .ioThreads = 4});
    auto lane = executors.serialLane();
    Overlap overlap;
    QMutex mutex;
    std::vector<int> order;
    std::vector<QFuture<void>> done;
    for (int i = 0; i < 40; ++i) {
        // Uneven lengths: jobs on free threads of the pool would overtake.
        done.push_back(lane.run([&, i] {
            overlap.enter();
            pause(i % 3);
            {
                // Guards the vector even if the lane let two jobs overlap, so a failure shows as a
                // wrong order and not as a data race.
                QMutexLocker lock(&mutex);
                order.push_back(i);
            }
            overlap.leave();
        }));
    }
    // All jobs must be done before order is read and before the locals they refer to go away.
    for (auto& future : done)
        runTask(awaited(future));
    std::vector<int> expected(40);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(overlap.peak(), 1);
}

TEST(SerialLane, HandsResultsAndExceptionsToTheAwaitingCoroutine)
{
    Executors executors;
    auto lane = executors.serialLane();
    EXPECT_EQ(runTask(awaited(lane.run([] { return QStringLiteral("answer"); }))), QStringLiteral("answer"));

    // The body only throws, so the return type has to be spelled out to get a future of int.
    auto failing = lane.run([]() -> int { throw std::runtime_error("disk gone"); });
    try {
        // Lane exceptions arrive with their own type, unlike those of the pools, which come
        // wrapped in QUnhandledException.
        runTask(awaited(failing));
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "disk gone");
    }
    EXPECT_THROW(runTask(awaited(lane.run([] { throw std::logic_error("void job"); }))), std::logic_error);
    // The lane goes on after a failed job.
    EXPECT_EQ(runTask(awaited(lane.run([] { return 7; }))), 7);
}

TEST(SerialLane, ABusyLaneDoesNotHoldUpAnother)
{
    // Two threads: one is held by the blocked job, the other must be free for the second lane.
    Executors executors(Executors::Options{.cpuThreads = 1, .ioThreads = 2});
    auto busy = executors.serialLane();
    auto other = executors.serialLane();
    QSemaphore release;
    auto blocked = busy.run([&] { release.acquire(); });
    auto queuedBehind = busy.run([] {});
    auto free = other.run([] { return 1; });
    const bool finished = QTest::qWaitFor([&] { return free.isFinished(); }, 5000);
    EXPECT_FALSE(blocked.isFinished());
    // Released before the result is judged, since a job still waiting would hold its thread for
    // good.
    release.release();
    EXPECT_TRUE(finished);
    // This job runs after the blocked one in the same lane, so awaiting it proves that the
    // semaphore is no longer in use.
    runTask(awaited(queuedBehind));
}

TEST(SerialLane, GivesItsThreadBackBetweenJobs)
{
    // One thread for all lanes: a lane with a long queue takes turns with a
    // lane that gets a job while the first one's job runs.
    Executors executors(Executors::Options{.cpuThreads = 1, .ioThreads = 1});
    auto longQueue = executors.serialLane();
    auto other = executors.serialLane();
    QMutex mutex;
    QStringList order;
    auto note = [&](const QString& name) {
        QMutexLocker lock(&mutex);
        order.append(name);
    };
    QSemaphore started, release;
    std::vector<QFuture<void>> done;
    done.push_back(longQueue.run([&] {
        note(QStringLiteral("a0"));
        started.release();
        release.acquire();
    }));
    for (int i = 1; i < 4; ++i)
        done.push_back(longQueue.run([&, i] { note(QStringLiteral("a%1").arg(i)); }));
    // a0 is now inside its job with a1 to a3 queued behind it; only then does the other lane get
    // b0.
    started.acquire();
    done.push_back(other.run([&] { note(QStringLiteral("b0")); }));
    release.release();
    for (auto& future : done)
        runTask(awaited(future));
    // After a0 the long lane goes to the back, behind b0. A lane that kept its thread would give
    // a0, a1, a2, a3, b0.
    EXPECT_EQ(order, (QStringList{"a0", "b0", "a1", "a2", "a3"}));
}

TEST(Executors, FinishQueuedLaneJobsBeforeTheyGo)
{
    std::atomic<int> ran{0};
    {
        Executors executors(Executors::Options{.cpuThreads = 1, .ioThreads = 1});
        auto lane = executors.serialLane();
        for (int i = 0; i < 5; ++i) {
            // The futures are dropped and the lane handle goes first at the end of the block, so
            // the destructor of Executors has to see the jobs through. ran lives outside the block
            // for that reason.
            lane.run([&] {
                pause(5);
                ++ran;
            });
        }
    }
    EXPECT_EQ(ran.load(), 5);
}

// --- pools --------------------------------------------------------------------

TEST(Executors, CpuPoolRunsNoMoreThanItsBoundAtOnce)
{
    Executors executors(Executors::Options{.cpuThreads = 2, .ioThreads = 1});
    Overlap overlap;
    // Every job waits inside until the test has seen the pool full, so the
    // two that run first are surely inside together however slowly a loaded
    // machine starts the pool's threads; a third inside would raise the
    // peak above the bound.
    std::promise<void> opened;
    // Shared, because each job waits on its own copy of the gate.
    const std::shared_future<void> gate = opened.get_future().share();
    std::vector<QFuture<int>> done;
    for (int i = 0; i < 8; ++i) {
        done.push_back(executors.runCpu([&overlap, gate, i] {
            overlap.enter();
            gate.wait();
            overlap.leave();
            return i;
        }));
    }
    const bool full = QTest::qWaitFor([&] { return overlap.running() >= 2; }, 120'000);
    const int peakWhileHeld = overlap.peak();
    // Opened before the ASSERT below, which leaves the test at once on failure and would strand
    // the waiting jobs.
    opened.set_value();
    int sum = 0;
    for (auto& future : done)
        sum += runTask(awaited(future));
    ASSERT_TRUE(full) << "the pool never ran two jobs at once";
    EXPECT_EQ(peakWhileHeld, 2);
    // 0 + 1 + ... + 7 = 28: each job ran and handed back its own number.
    EXPECT_EQ(sum, 28);
    EXPECT_EQ(overlap.peak(), 2);
}

TEST(Executors, PoolJobExceptionsReachTheAwaitingCoroutine)
{
    Executors executors;
    // QtConcurrent hands on exceptions of other types wrapped, with the
    // original inside.
    for (auto future : {executors.runCpu([]() -> int { throw std::runtime_error("cpu"); }),
                        executors.runIo([]() -> int { throw std::runtime_error("io"); })}) {
        try {
            runTask(awaited(future));
            ADD_FAILURE() << "no exception";
        } catch (const QUnhandledException& e) {
            // The wrapper carries the original as an exception_ptr; rethrowing it brings back the
            // type that was thrown.
            EXPECT_THROW(std::rethrow_exception(e.exception()), std::runtime_error);
        }
    }
}
