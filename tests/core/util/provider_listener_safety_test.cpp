// A reaction queued from inside a notifier change runs after the change has
// finished, and never once its screen is gone.
#include "core/util/provider_listener_safety.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

TEST(ProviderListenerSafety, RunsLaterAndOnlyWhileTheScreenLives)
{
    QObject screen;
    int runs = 0;
    ProviderListenerSafety::afterProviderFlush(&screen, [&] { ++runs; });
    EXPECT_EQ(runs, 0) << "not inside the current update";
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);

    auto* closing = new QObject;
    ProviderListenerSafety::afterProviderFlush(closing, [&] { ++runs; });
    delete closing;
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);

    ProviderListenerSafety::afterProviderFlush(nullptr, [&] { ++runs; });
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
}

} // namespace
} // namespace orbvane
