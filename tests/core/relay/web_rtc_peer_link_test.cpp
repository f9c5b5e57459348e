/*
 * Exercises the peer link's flow control, its queue limit and its closing. A scripted channel lets
 * a test set the buffered amount and emit the low-buffer signal by hand, while an in-process pair
 * joins two links, so that bytes sent on one come out of the other's received signal. Data on the
 * pair arrives through the event loop, so the tests that expect it wait for it.
 */
#include "core/relay/in_process_data_channel.h"
#include "core/relay/web_rtc_peer_link.h"
#include "tests/support/run_task.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

// A channel that takes every message and reports whatever buffered amount
// the test sets, like webrtcbin's, which may report its low buffer twice
// before the loop runs again.
class ScriptedChannel : public DataChannel {
public:
    void sendBinary(const QByteArray& message) override { sent += message.size(); }
    qint64 bufferedAmount() const override { return buffered; }
    void setBufferedAmountLowThreshold(qint64) override {}
    bool isOpen() const override { return true; }
    void close() override {}

    // sendBinary leaves this alone, so the channel looks full or empty exactly as long as the test
    // says.
    qint64 buffered = 0;
    qint64 sent = 0;
};

QCoro::Task<void> waitForRoomThenCount(WebRtcPeerLink& link, int& resumed)
{
    auto room = link.waitForRoom();
    co_await room;
    ++resumed;
}

TEST(WebRtcPeerLink, WaitersForRoomResumeOnceWhenTheChannelReportsItsLowBufferTwiceInARow)
{
    ScriptedChannel channel;
    // The channel claims twice the link's buffer limit, so the bytes sent below stay in the link's
    // queue and waiters have something to wait for.
    channel.buffered = 2 * WebRtcPeerLink::kChannelBufferBytes;
    WebRtcPeerLink link(channel);
    link.send(QByteArray(WebRtcPeerLink::kSourcePauseBytes + 1, 'q'));
    int resumed = 0;
    // QCoro tasks start running when they are called, so both waiters are already waiting before
    // the buffered amount drops to 0.
    auto first = waitForRoomThenCount(link, resumed);
    auto second = waitForRoomThenCount(link, resumed);
    channel.buffered = 0;
    emit channel.bufferedAmountLow();
    emit channel.bufferedAmountLow();
    test::runTask(std::move(first));
    test::runTask(std::move(second));
    // Lets a resume that was posted but has not run yet show up in the count before it is checked.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(resumed, 2);
    EXPECT_EQ(channel.sent, WebRtcPeerLink::kSourcePauseBytes + 1);
}

TEST(WebRtcPeerLink, AcceptsExactlySixteenMebibytesQueuedAndClosesOneByteAbove)
{
    for (const auto& [size, closes] : std::vector<std::pair<qint64, bool>>{
             {WebRtcPeerLink::kMaxQueuedBytes, false}, {WebRtcPeerLink::kMaxQueuedBytes + 1, true}}) {
        auto [near, far] = InProcessDataChannel::create();
        WebRtcPeerLink sender(*near);
        WebRtcPeerLink receiver(*far);
        QSignalSpy arrived(&receiver, &WebRtcPeerLink::received);
        QSignalSpy ended(&sender, &WebRtcPeerLink::ended);
        sender.send(QByteArray(size, 'x'));
        EXPECT_EQ(sender.isClosed(), closes) << size;
        EXPECT_EQ(ended.size(), closes ? 1 : 0);
        // Only the accepted size produces a message. wait() needs the signal to come while its own
        // loop runs, which holds because delivery does not happen inside send().
        if (!closes) {
            ASSERT_TRUE(arrived.wait(5000));
            EXPECT_EQ(arrived[0][0].toByteArray().size(), size);
        }
        EXPECT_EQ(far->isOpen(), !closes);
    }
}

TEST(WebRtcPeerLink, KeepsAboutOneMebibyteInTheChannelAndQueuesTheRest)
{
    auto [near, far] = InProcessDataChannel::create(10'000'000);
    WebRtcPeerLink sender(*near);
    WebRtcPeerLink receiver(*far);
    QByteArray delivered;
    QObject::connect(&receiver, &WebRtcPeerLink::received, [&](const QByteArray& m) { delivered += m; });
    const QByteArray block(1024 * 1024, 'a');
    for (int i = 0; i < 4; ++i)
        sender.send(block);
    // No event loop has run yet, so the 4 MiB are split as the sends left them: two blocks in the
    // channel and two in the link's queue.
    EXPECT_EQ(near->bufferedAmount(), 2 * block.size());
    EXPECT_EQ(sender.queuedBytes(), 2 * block.size());
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivered.size() == 4 * block.size(); }, 10000));
    EXPECT_EQ(sender.queuedBytes(), 0);
}

TEST(WebRtcPeerLink, IgnoresTextAndEndsWhenTheChannelCloses)
{
    auto [near, far] = InProcessDataChannel::create();
    WebRtcPeerLink receiver(*far);
    QSignalSpy arrived(&receiver, &WebRtcPeerLink::received);
    QSignalSpy ended(&receiver, &WebRtcPeerLink::ended);
    near->sendText("hello");
    near->close();
    EXPECT_EQ(arrived.size(), 0);
    EXPECT_EQ(ended.size(), 1);
    EXPECT_TRUE(receiver.isClosed());
    // After the end, a send and a second close must both pass quietly, and ended must not be
    // emitted again.
    receiver.send("dropped");
    receiver.close();
    EXPECT_EQ(ended.size(), 1);
}

} // namespace
} // namespace orbvane
