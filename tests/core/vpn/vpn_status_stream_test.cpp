// The tunnel status stream: the runner's events plus one status read when
// listening starts, the first event winning over a late read.
#include "channel/in_process_messenger.h"
#include "core/vpn/vpn_platform_channel.h"
#include "core/vpn/vpn_status_stream.h"
#include "tests/support/fake_runner.h"

#include <QList>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using namespace std::chrono_literals;
using test::FakeRunner;
using test::FakeRunnerAnswer;

// Members are built in declaration order: the messenger comes first because the runner and the
// channel each take one of its ends, and the stream is made by the channel.
class VpnStatusStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Connected before a test calls listen(), so the list holds each delivered state from the
        // first one on, in order.
        QObject::connect(stream.get(), &VpnStatusStream::state, [this](VpnState state) { states.append(state); });
    }

    void listenAndWaitForTheRunner()
    {
        stream->listen();
        // The listen request reaches the runner through the messenger, so it is waited for; events
        // are pushed only after this.
        ASSERT_TRUE(QTest::qWaitFor([this] { return runner.statusListening(); }, 5000));
    }

    // Lets queued deliveries through.
    void settle() { QTest::qWait(50); }

    InProcessMessenger messenger;
    FakeRunner runner{messenger.platformEnd()};
    VpnPlatformChannel channel{messenger.appEnd()};
    std::unique_ptr<VpnStatusStream> stream = channel.statusStream();
    QList<VpnState> states;
};

TEST_F(VpnStatusStreamTest, NothingHappensUntilItListens)
{
    settle();
    EXPECT_TRUE(runner.calls().isEmpty());
    EXPECT_FALSE(runner.statusListening());
}

TEST_F(VpnStatusStreamTest, TheFirstReadIsDeliveredThenEveryEvent)
{
    // Scripted before listening, because listening itself sends the read.
    runner.script("getStatus", FakeRunnerAnswer::reply("paused"));
    listenAndWaitForTheRunner();
    ASSERT_TRUE(QTest::qWaitFor([this] { return states.size() == 1; }, 5000));
    runner.pushStatus("connecting");
    runner.pushStatus("CONNECTED");
    ASSERT_TRUE(QTest::qWaitFor([this] { return states.size() == 3; }, 5000));
    // State names match by case: "CONNECTED" is not the known "connected" and arrives as
    // disconnected, yet it is still delivered.
    EXPECT_EQ(states, (QList<VpnState>{VpnState::paused, VpnState::connecting, VpnState::disconnected}));
    EXPECT_EQ(runner.callsOf("getStatus").size(), 1);
}

TEST_F(VpnStatusStreamTest, AnEventBeforeTheFirstAnswerWins)
{
    runner.script("getStatus", FakeRunnerAnswer::reply("error"));
    // Holding the answer fixes the order: the event is pushed and delivered before release lets
    // the answer go.
    runner.hold("getStatus");
    listenAndWaitForTheRunner();
    runner.pushStatus("connected");
    ASSERT_TRUE(QTest::qWaitFor([this] { return states.size() == 1; }, 5000));
    runner.release("getStatus");
    // Shows that the read was really made; without it the last check would also hold if no read
    // had been sent.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !runner.callsOf("getStatus").isEmpty(); }, 5000));
    // That nothing more arrives can't be waited for as a condition, so the late answer gets a
    // fixed time to show up.
    settle();
    EXPECT_EQ(states, QList<VpnState>{VpnState::connected}) << "the late answer is dropped";
}

TEST_F(VpnStatusStreamTest, FailedReadsAndErrorEventsAreNotDelivered)
{
    runner.script("getStatus", FakeRunnerAnswer::error("no_helper", "helper not connected"));
    listenAndWaitForTheRunner();
    settle();
    runner.pushStatusError("socket", "dropped");
    runner.pushStatus("connected");
    // The failed read and the error event came first, so either would already stand in the list
    // ahead of connected if it were delivered as a state.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !states.isEmpty(); }, 5000));
    settle();
    EXPECT_EQ(states, QList<VpnState>{VpnState::connected}) << "the subscription stays open after an error";
}

TEST_F(VpnStatusStreamTest, CancelEndsTheSubscriptionAndDropsALateAnswer)
{
    runner.script("getStatus", FakeRunnerAnswer::reply("connected"));
    runner.hold("getStatus");
    listenAndWaitForTheRunner();
    stream->cancel();
    // The runner must have seen the cancel before the answer is released and the event pushed, so
    // that both come after the end of the subscription.
    ASSERT_TRUE(QTest::qWaitFor([this] { return runner.statusCancels() == 1; }, 5000));
    runner.release("getStatus");
    runner.pushStatus("error");
    settle();
    EXPECT_TRUE(states.isEmpty());
    EXPECT_FALSE(runner.statusListening());
}

TEST_F(VpnStatusStreamTest, AStreamThatGoesAwayCancels)
{
    listenAndWaitForTheRunner();
    // No cancel() call here: destroying the stream must by itself send the runner exactly one
    // cancel.
    stream.reset();
    ASSERT_TRUE(QTest::qWaitFor([this] { return runner.statusCancels() == 1; }, 5000));
}

} // namespace
} // namespace orbvane
