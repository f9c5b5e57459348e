#include "channel/in_process_messenger.h"
#include "core/app/core_graph.h"
#include "core/routing/default_server_notifier.h"
#include "core/routing/split_tunnel_notifier.h"
#include "core/util/manual_timer_source.h"
#include "core/vpn/vpn_status_notifier.h"
#include "tests/support/core_services_fixture.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_runner.h"
#include "tests/support/run_task.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace orbvane::test {
namespace {

// The graph over test services, with the runner played by a script that
// accepts every tunnel call.
class CoreGraphTest : public ::testing::Test {
protected:
    CoreGraphTest()
    {
        runner.script(QStringLiteral("prepare"), FakeRunnerAnswer::reply(true));
        for (const char* method : {"startVpn", "stopVpn", "appLog"})
            runner.script(QString::fromLatin1(method), FakeRunnerAnswer::reply({}));
        runner.script(QStringLiteral("getStatus"), FakeRunnerAnswer::reply(QStringLiteral("disconnected")));
        // Comes after the scripting above, so that a call made as soon as the graph exists already
        // finds its answer.
        graph = std::make_unique<CoreGraph>(core.services(), messenger.appEnd(), timers);
        // The status channel's listen request arrives on the loop's next turn.
        for (int waited = 0; !runner.statusListening() && waited < 2000; waited += 5)
            QTest::qWait(5);
    }
    ~CoreGraphTest() override
    {
        // The graph goes first, while the services, messenger and timers it was built on still
        // exist; only then are the services flushed.
        graph.reset();
        core.flush();
    }

    void reportStatus(const QString& word)
    {
        runner.pushStatus(word);
        // Delivery is asynchronous, so this polls every 5 ms for about two seconds at most.
        // Running out of time is not reported here; the caller's own expectations then fail.
        for (int waited = 0; graph->vpnStatus().state() != vpnStateFromWord(word) && waited < 2000; waited += 5)
            QTest::qWait(5);
    }

    FakeHttpServer account;
    // Both billing addresses point at the local fake server, which is why account must be declared
    // before core.
    CoreServicesFixture core{0, BillingApiOptions{.accountBase = account.url(QString()).toString(),
                                                  .relayBase = account.url(QString()).toString()}};
    InProcessMessenger messenger;
    FakeRunner runner{messenger.platformEnd()};
    ManualTimerSource timers{core.clock()};
    std::unique_ptr<CoreGraph> graph;
};

TEST_F(CoreGraphTest, TheTunnelStatusIsFollowedFromTheStart)
{
    EXPECT_TRUE(runner.statusListening());
    reportStatus(QStringLiteral("connected"));
    EXPECT_EQ(graph->vpnStatus().state(), VpnState::connected);
}

TEST_F(CoreGraphTest, ASplitTunnelChangeRestartsOnlyARunningTunnel)
{
    runTask(graph->defaultServerId().set(QStringLiteral("__direct__")));
    runTask(graph->splitTunnel().setEnabled(true));
    // The runner has reported "disconnected", so changing the settings must not bring the tunnel
    // up.
    EXPECT_TRUE(runner.callsOf(QStringLiteral("startVpn")).isEmpty());

    reportStatus(QStringLiteral("connected"));
    runTask(graph->splitTunnel().setPackages({QStringLiteral("org.example.app")}));
    const auto starts = runner.callsOf(QStringLiteral("startVpn"));
    // Exactly one start is expected: none from the earlier changes and one from the package change
    // made while connected. The assertion also guards first() below against an empty list.
    ASSERT_EQ(starts.size(), 1);
    EXPECT_EQ(starts.first().argument(QStringLiteral("splitPackages")).toStringList(),
              QStringList{QStringLiteral("org.example.app")});
}

} // namespace
} // namespace orbvane::test
