#include "daemon/connection_writer.h"

#include "daemon/framing.h"

#include "tests/daemon/support/daemon_test_support.h"
#include "tests/daemon/support/manual_scheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

using namespace orbvane::daemon;
using namespace orbvane::daemon::test;
using namespace std::chrono_literals;

namespace {

// Posts frames until the writer refuses one; how many it took.
int postUntilRefused(ConnectionWriter& writer, const std::string& payload)
{
    int posted = 0;
    while (posted < 1'000'000 && writer.post(payload))
        ++posted;
    return posted;
}

} // namespace

TEST(ConnectionWriter, FramesFromManyThreadsArriveWholeAndInOrder)
{
    SocketPair pair;
    ManualScheduler clock;
    ConnectionWriter writer(pair.writer, 1 << 20, clock, 10s);
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i)
                ASSERT_TRUE(writer.post(std::to_string(t) + ":" + std::to_string(i) + std::string(t * 100, 'x')));
        });
    }
    std::vector<int> next(4, 0);
    for (int n = 0; n < 800; ++n) {
        const auto frame = readFrame(pair.reader);
        ASSERT_TRUE(frame);
        const int t = (*frame)[0] - '0';
        ASSERT_EQ(*frame, std::to_string(t) + ":" + std::to_string(next[t]) + std::string(t * 100, 'x'));
        ++next[t];
    }
    for (auto& poster : posters)
        poster.join();
}

TEST(ConnectionWriter, PeerThatStopsReadingIsDroppedAtTheBound)
{
    SocketPair pair;
    ManualScheduler clock;
    ConnectionWriter writer(pair.writer, 4096, clock, 10s);
    const int posted = postUntilRefused(writer, "EV\nconnecting");
    // At least as many frames as the bound holds were taken.
    EXPECT_GE(posted, 4096 / static_cast<int>(encodeFrame("EV\nconnecting").size()));
    EXPECT_LT(posted, 1'000'000);
    // Dropped for good: nothing is taken any more, not even a reply.
    EXPECT_FALSE(writer.post("x"));
    EXPECT_FALSE(writer.send("OK\n"));
    // What the peer got are whole frames, then the end.
    int read = 0;
    while (const auto frame = readFrame(pair.reader)) {
        ASSERT_EQ(*frame, "EV\nconnecting");
        ++read;
    }
    EXPECT_LE(read, posted);
}

TEST(ConnectionWriter, SendWaitsUntilWrittenAndItsBytesAreNotBounded)
{
    SocketPair pair;
    ManualScheduler clock;
    ConnectionWriter writer(pair.writer, 16, clock, 10s);
    const std::string large(100'000, 'r');
    std::thread reader([&] {
        EXPECT_EQ(readFrame(pair.reader), large);
        EXPECT_EQ(readFrame(pair.reader), "EV\nx");
    });
    EXPECT_TRUE(writer.send(large));
    EXPECT_TRUE(writer.post("EV\nx"));
    writer.flush();
    reader.join();
}

TEST(ConnectionWriter, CloseWritesWhatIsQueuedThenRefuses)
{
    SocketPair pair;
    ManualScheduler clock;
    ConnectionWriter writer(pair.writer, 1 << 20, clock, 10s);
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(writer.post(std::to_string(i)));
    writer.close();
    EXPECT_FALSE(writer.post("late"));
    EXPECT_FALSE(writer.send("late"));
    ::shutdown(pair.writer, SHUT_WR);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(readFrame(pair.reader), std::to_string(i));
    EXPECT_EQ(readFrame(pair.reader), std::nullopt);
}

// A frame must be written whole within its deadline after it was queued;
// while the socket takes the bytes, time does not matter.
TEST(ConnectionWriter, FrameNotWrittenWithinItsDeadlineDropsTheConnection)
{
    SocketPair pair;
    ManualScheduler clock;
    ConnectionWriter writer(pair.writer, 1 << 20, clock, 10s);
    ASSERT_TRUE(writer.send("first"));
    clock.advance(1h);
    ASSERT_TRUE(writer.send("second"));
    std::atomic<bool> returned = false;
    std::thread waiting([&] {
        EXPECT_FALSE(writer.send(std::string(4'000'000, 'x')));
        returned = true;
    });
    // The deadline is armed once the socket is full.
    EXPECT_TRUE(eventually([&] { return clock.pending() == 1; }));
    clock.advance(9999ms);
    EXPECT_TRUE(writer.post("queued behind"));
    clock.advance(1ms);
    EXPECT_TRUE(eventually([&] { return returned.load(); }, 2s));
    if (!returned)
        ::shutdown(pair.reader, SHUT_RDWR);
    waiting.join();
    EXPECT_FALSE(writer.post("late"));
    EXPECT_EQ(readFrame(pair.reader), "first");
    EXPECT_EQ(readFrame(pair.reader), "second");
    // The cut frame never arrives whole: the connection just ends.
    EXPECT_EQ(readFrame(pair.reader), std::nullopt);
}
