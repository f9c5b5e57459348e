#include "daemon/connection_writer.h"

#include "daemon/framing.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

using namespace orbvane::daemon;

namespace {

// Two ends of a local stream socket: the writer's and the peer's.
struct SocketPair {
    SocketPair() { ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds); }
    ~SocketPair()
    {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    int fds[2] = {-1, -1};
};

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
    ConnectionWriter writer(pair.fds[0], 1 << 20);
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i)
                ASSERT_TRUE(writer.post(std::to_string(t) + ":" + std::to_string(i) + std::string(t * 100, 'x')));
        });
    }
    std::vector<int> next(4, 0);
    for (int n = 0; n < 800; ++n) {
        const auto frame = readFrame(pair.fds[1]);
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
    ConnectionWriter writer(pair.fds[0], 4096);
    const int posted = postUntilRefused(writer, "EV\nconnecting");
    // At least as many frames as the bound holds were taken.
    EXPECT_GE(posted, 4096 / static_cast<int>(encodeFrame("EV\nconnecting").size()));
    EXPECT_LT(posted, 1'000'000);
    // Dropped for good: nothing is taken any more, not even a reply.
    EXPECT_FALSE(writer.post("x"));
    EXPECT_FALSE(writer.send("OK\n"));
    // What the peer got are whole frames, then the end.
    int read = 0;
    while (const auto frame = readFrame(pair.fds[1])) {
        ASSERT_EQ(*frame, "EV\nconnecting");
        ++read;
    }
    EXPECT_LE(read, posted);
}

TEST(ConnectionWriter, SendWaitsUntilWrittenAndItsBytesAreNotBounded)
{
    SocketPair pair;
    ConnectionWriter writer(pair.fds[0], 16);
    const std::string large(100'000, 'r');
    std::thread reader([&] {
        EXPECT_EQ(readFrame(pair.fds[1]), large);
        EXPECT_EQ(readFrame(pair.fds[1]), "EV\nx");
    });
    EXPECT_TRUE(writer.send(large));
    EXPECT_TRUE(writer.post("EV\nx"));
    writer.flush();
    reader.join();
}

TEST(ConnectionWriter, CloseWritesWhatIsQueuedThenRefuses)
{
    SocketPair pair;
    ConnectionWriter writer(pair.fds[0], 1 << 20);
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(writer.post(std::to_string(i)));
    writer.close();
    EXPECT_FALSE(writer.post("late"));
    EXPECT_FALSE(writer.send("late"));
    ::shutdown(pair.fds[0], SHUT_WR);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(readFrame(pair.fds[1]), std::to_string(i));
    EXPECT_EQ(readFrame(pair.fds[1]), std::nullopt);
}
