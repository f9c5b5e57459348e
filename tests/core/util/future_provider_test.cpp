/*
 * Drives providers of an asynchronously computed int by hand, so that each test decides when a
 * computation ends and with what. Computations hands the provider a function that parks every
 * started computation on a promise; finish() and fail() settle one by its index and run the event
 * loop, after which the provider's state can be checked. The indexes follow the order of starting,
 * so a test has to know which call starts a computation: the first use does, and so does
 * invalidating a provider already used.
 */
#include "core/util/future_provider.h"
#include "core/util/provider_family.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoroFuture>
#include <QPromise>

#include <stdexcept>

using namespace orbvane;
using orbvane::test::runTask;

namespace {

// Computations that end when the test says: each one waits on its own
// promise, in the order they were started. A test finishes every one it
// started: an abandoned promise ends its computation without a value.
class Computations {
public:
    FutureProvider<int>::Compute compute()
    {
        // The function keeps a pointer to this object, so Computations has to outlive the
        // providers that call it; the tests declare it first for that reason.
        return [this]() -> QCoro::Task<int> {
            // The reference into the vector is last used before the co_await, since a later start
            // may reallocate the vector. The promises are held by pointer and stay where they are.
            auto& promise = _promises.emplace_back(std::make_unique<QPromise<int>>());
            promise->start();
            auto result = promise->future();
            co_return co_await result;
        };
    }
    int started() const { return static_cast<int>(_promises.size()); }
    void finish(int index, int value)
    {
        _promises[index]->addResult(value);
        _promises[index]->finish();
        // The waiting coroutine is resumed through the event loop, so without this the caller
        // would still see the old state.
        QCoreApplication::processEvents();
    }
    void fail(int index)
    {
        _promises[index]->setException(std::make_exception_ptr(std::runtime_error("down")));
        _promises[index]->finish();
        QCoreApplication::processEvents();
    }

private:
    std::vector<std::unique_ptr<QPromise<int>>> _promises;
};

} // namespace

TEST(FutureProvider, ComputesOnFirstUseAndSharesTheComputationBetweenWaiters)
{
    Computations computations;
    FutureProvider<int> provider(computations.compute());
    EXPECT_EQ(computations.started(), 0);

    EXPECT_TRUE(provider.state().isLoading());
    EXPECT_FALSE(provider.state().hasValue());
    auto first = provider.future();
    auto second = provider.future();
    EXPECT_EQ(computations.started(), 1);

    computations.finish(0, 7);
    EXPECT_EQ(runTask(std::move(first)), 7);
    EXPECT_EQ(runTask(std::move(second)), 7);
    EXPECT_FALSE(provider.state().isLoading());
    EXPECT_EQ(provider.state().value(), 7);
}

TEST(FutureProvider, KeepsThePreviousValueWhileReloadingAndAfterAFailedReload)
{
    Computations computations;
    FutureProvider<int> provider(computations.compute());
    provider.state();
    computations.finish(0, 1);
    // Connected after the first load, so only the reload is counted: one change when it starts,
    // one when it fails.
    int changes = 0;
    QObject::connect(&provider, &NotifierBase::changed, [&] { ++changes; });

    provider.invalidate();
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(provider.state().isLoading());
    EXPECT_EQ(provider.state().value(), 1);

    computations.fail(1);
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(provider.state().hasError());
    EXPECT_EQ(provider.state().value(), 1);
    EXPECT_THROW(runTask(provider.future()), std::runtime_error);
}

// A result that a newer computation has overtaken is dropped, and so is one
// that arrives after the provider is gone.
TEST(FutureProvider, DropsResultsOfOvertakenComputationsAndOfDestroyedProviders)
{
    Computations computations;
    FutureProvider<int> provider(computations.compute());
    provider.state();
    provider.invalidate();
    // Index 1 is the computation started by invalidate(). It ends first with 2, and the late 1
    // from index 0 must not replace that.
    computations.finish(1, 2);
    computations.finish(0, 1);
    EXPECT_EQ(provider.state().value(), 2);

    auto gone = std::make_unique<FutureProvider<int>>(computations.compute());
    gone->state();
    gone.reset();
    computations.finish(2, 3);
}

TEST(FutureProvider, InvalidatingAnUnusedProviderComputesNothing)
{
    Computations computations;
    FutureProvider<int> provider(computations.compute());
    provider.invalidate();
    EXPECT_EQ(computations.started(), 0);
}

TEST(ProviderFamily, MakesOneProviderPerKeyAndInvalidatesOnlyThatKey)
{
    Computations computations;
    ProviderFamily<QString, FutureProvider<int>> family(
        [&](const QString&) { return std::make_unique<FutureProvider<int>>(computations.compute()); });

    auto& a = family(QStringLiteral("a"));
    EXPECT_EQ(&a, &family(QStringLiteral("a")));
    auto& b = family(QStringLiteral("b"));
    EXPECT_NE(&a, &b);
    a.state();
    b.state();
    computations.finish(0, 1);
    computations.finish(1, 2);

    family.invalidate(QStringLiteral("a"));
    family.invalidate(QStringLiteral("unknown"));
    // Two first loads and the reload of "a" make three; the unknown key adds none. The reload
    // therefore has index 2.
    EXPECT_EQ(computations.started(), 3);
    EXPECT_TRUE(a.state().isLoading());
    EXPECT_EQ(b.state().value(), 2);
    computations.finish(2, 3);
    EXPECT_EQ(a.state().value(), 3);
}
