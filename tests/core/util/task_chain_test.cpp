// The task chain: pieces run one after another in the order handed in, and
// a failing piece fails only its own caller.
#include "core/util/task_chain.h"

#include "core/util/async_gate.h"
#include "tests/support/run_task.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace orbvane {
namespace {

TEST(TaskChain, RunsPiecesInOrderAndAFailureStaysWithItsCaller)
{
    TaskChain chain;
    AsyncGate release;
    std::vector<std::string> log;
    auto first = chain.run([&]() -> QCoro::Task<void> {
        log.push_back("first starts");
        co_await release.wait();
        log.push_back("first ends");
        throw std::runtime_error("first failed");
    });
    auto second = chain.run([&]() -> QCoro::Task<void> {
        log.push_back("second");
        co_return;
    });
    QCoreApplication::processEvents();
    EXPECT_EQ(log, std::vector<std::string>{"first starts"}) << "the second waits for the first";

    release.open();
    EXPECT_THROW(test::runTask(std::move(first)), std::runtime_error);
    test::runTask(std::move(second));
    EXPECT_EQ(log, (std::vector<std::string>{"first starts", "first ends", "second"}));
}

} // namespace
} // namespace orbvane
