// "orbvane/vpn_status": words reach the listener on the main thread, only
// while it listens, one text event each.
#include "channel/event_channel.h"
#include "channel/in_process_messenger.h"
#include "runner/vpn_status_stream_handler.h"
#include "tests/support/run_task.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using namespace orbvane;
using orbvane::test::runTask;

namespace {

// The messenger is declared first because both channels are built on its ends; members are
// destroyed in reverse order, so it also outlives them.
class StatusStreamTest : public ::testing::Test {
protected:
    StatusStreamTest() { producer.setStreamHandler(handler.streamHandler()); }

    // Lets queued deliveries and the messenger's hops run.
    static void settle() { QTest::qWait(20); }

    InProcessMessenger messenger;
    VpnStatusStreamHandler handler;
    EventChannel producer{QStringLiteral("orbvane/vpn_status"), messenger.platformEnd()};
    EventChannel consumer{QStringLiteral("orbvane/vpn_status"), messenger.appEnd()};
};

} // namespace

TEST_F(StatusStreamTest, AListenerReceivesOnlyTheWordsEmittedWhileItListens)
{
    // No one listens yet, and settle() lets a queued delivery run before listen(), so this word
    // has to be dropped rather than kept for the later listener.
    handler.emitStatus(QStringLiteral("connecting"));
    settle();
    QVariantList events;
    runTask(consumer.listen([&](const QVariant& event) { events.append(event); }));
    settle();
    EXPECT_TRUE(events.isEmpty()) << "nothing is sent on listening";

    handler.emitStatus(QStringLiteral("connected"));
    // An empty word is still an event: two emits must give two entries, in order.
    handler.emitStatus(QString());
    settle();
    EXPECT_EQ(events, (QVariantList{QStringLiteral("connected"), QString()}));

    runTask(consumer.cancel());
    handler.emitStatus(QStringLiteral("disconnected"));
    settle();
    EXPECT_EQ(events.size(), 2);
}

TEST_F(StatusStreamTest, ALaterListenReplacesTheEarlierSink)
{
    QStringList first;
    QStringList second;
    // Both sinks go straight to the handler, with no cancel in between, so the second onListen
    // alone has to displace the first.
    handler.onListen({}, EventSink([&](const QString&, const QVariant& payload) { first.append(payload.toString()); }));
    handler.onListen({},
                     EventSink([&](const QString&, const QVariant& payload) { second.append(payload.toString()); }));
    handler.emitStatus(QStringLiteral("error"));
    settle();
    EXPECT_TRUE(first.isEmpty());
    EXPECT_EQ(second, QStringList{QStringLiteral("error")});
}

TEST_F(StatusStreamTest, WordsFromAnotherThreadAreDeliveredOnTheMainThread)
{
    QThread* deliveredOn = nullptr;
    QStringList words;
    handler.onListen({}, EventSink([&](const QString&, const QVariant& payload) {
                         deliveredOn = QThread::currentThread();
                         words.append(payload.toString());
                     }));
    std::thread reader([&] {
        // The main thread runs no event loop until after join(), so words could be filled here
        // only if emitStatus called the sink directly on this thread.
        handler.emitStatus(QStringLiteral("connecting"));
        // Not synchronously, even from the main thread's point of view.
        EXPECT_TRUE(words.isEmpty());
    });
    reader.join();
    // qWaitFor runs the event loop, which lets the queued word in, and returns once it arrives or
    // after 2000 ms.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !words.isEmpty(); }, 2000));
    EXPECT_EQ(deliveredOn, QCoreApplication::instance()->thread());
    EXPECT_EQ(words, QStringList{QStringLiteral("connecting")});
}
