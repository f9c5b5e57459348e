/*
 * Checks the frame format, a length followed by UTF-8 text, over socket pairs. The reading tests
 * up to the UTF-8 one run the same bytes through two readers, which must agree on what is a frame
 * and what ends the connection. Bytes that may not fit a socket's buffer are written from a second
 * thread, as reader and writer would otherwise wait for each other. The later tests cover writing
 * and the memory budget, whose charge must be back at zero once a frame is delivered or given up.
 */
#include "daemon/frame_memory_budget.h"
#include "daemon/frame_reader.h"
#include "daemon/framing.h"

#include "tests/daemon/support/daemon_test_support.h"
#include "tests/daemon/support/manual_scheduler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

using namespace orbvane::daemon;
using orbvane::daemon::test::frameHeader;
using orbvane::daemon::test::SocketPair;
using namespace std::chrono_literals;

namespace {

// The two readers of the frame format: the plain one clients use and the
// daemon's, which charges a budget and watches a deadline.
struct Reader {
    const char* name;
    std::function<std::optional<std::string>(int fd)> read;
};

std::vector<Reader> readers()
{
    // Each read gets its own clock and budget, so no state passes between cases. The clock stands
    // still, so no deadline passes, and the budget is twice the largest frame, so a refusal in
    // these tests comes from the frame itself.
    return {{"plain", [](int fd) { return readFrame(fd); }}, {"daemon's", [](int fd) {
                                                                  orbvane::daemon::test::ManualScheduler clock;
                                                                  FrameMemoryBudget budget(100'000'000);
                                                                  FrameReader reader(fd, budget, clock, {});
                                                                  return reader.next();
                                                              }}};
}

} // namespace

// lengths the reader must refuse, and the largest it must take
TEST(Framing, LengthBounds)
{
    struct Case {
        std::uint32_t length;
        bool accepted;
    };
    // The limits are tried on both sides: 0 and 50,000,001 are refused, 1 and 50,000,000 taken.
    // 0xFFFFFFFF is -1 as a signed 32-bit number, which would slip under an upper bound checked
    // that way.
    for (const Case c :
         {Case{0, false}, Case{50'000'001, false}, Case{0xFFFFFFFF, false}, Case{1, true}, Case{50'000'000, true}}) {
        for (const Reader& reader : readers()) {
            SCOPED_TRACE(reader.name);
            SCOPED_TRACE(c.length);
            SocketPair pair;
            std::thread writer([&] {
                writeAll(pair.writer, frameHeader(c.length));
                if (c.accepted)
                    writeAll(pair.writer, std::string(c.length, 'a'));
                // Ends the stream, so a reader that goes on waiting for payload still returns.
                pair.closeWriter();
            });
            const auto frame = reader.read(pair.reader);
            // Joined before the assertion: an ASSERT that returned with the thread still joinable
            // would end the whole program.
            writer.join();
            ASSERT_EQ(frame.has_value(), c.accepted);
            if (c.accepted) {
                EXPECT_EQ(frame->size(), c.length);
            }
        }
    }
}

TEST(Framing, PayloadArrivingInPiecesIsJoined)
{
    for (const Reader& reader : readers()) {
        SCOPED_TRACE(reader.name);
        SocketPair pair;
        const std::string payload = "START\nPORT=1\nCONFIG=6\nпр";
        const std::string bytes = frameHeader(static_cast<std::uint32_t>(payload.size())) + payload;
        std::thread writer([&] {
            // Cut inside the length field and inside the last two-byte letter.
            std::size_t done = 0;
            // Sends pieces of 2 and 3 bytes, then everything but the last byte, then that byte.
            // The pauses make it likely that each arrives in a read of its own.
            for (const std::size_t cut : {std::size_t{2}, std::size_t{5}, bytes.size() - 1, bytes.size()}) {
                writeAll(pair.writer, bytes.substr(done, cut - done));
                done = cut;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        const auto frame = reader.read(pair.reader);
        writer.join();
        ASSERT_TRUE(frame);
        EXPECT_EQ(*frame, payload);
    }
}

// a connection that ends inside a frame gives no frame
TEST(Framing, TruncatedFramesEndTheConnection)
{
    for (const Reader& reader : readers()) {
        // One stream stops within the length, the other after 5 of 10 promised bytes. The explicit
        // size 2 keeps the zero byte, at which a plain literal would end.
        for (const std::string& bytes : {std::string("\x05\x00", 2), frameHeader(10) + "short"}) {
            SocketPair pair;
            writeAll(pair.writer, bytes);
            pair.closeWriter();
            EXPECT_FALSE(reader.read(pair.reader)) << reader.name;
        }
    }
}

TEST(Framing, InvalidUtf8PayloadEndsTheConnection)
{
    for (const Reader& reader : readers()) {
        SocketPair pair;
        // The byte 0xff occurs in no UTF-8 text. The writer stays open, so the refusal comes from
        // the payload and not from an ended stream.
        writeFrame(pair.writer, "STATUS\xff");
        EXPECT_FALSE(reader.read(pair.reader)) << reader.name;
    }
}

TEST(Framing, LargeFrameSurvivesShortWrites)
{
    SocketPair pair;
    // Buffers far smaller than the payload make the kernel take it in parts, so writeFrame has to
    // go on from where each write stopped.
    const int small = 4096;
    ::setsockopt(pair.writer, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    ::setsockopt(pair.reader, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    std::string payload(3'000'000, 'x');
    // Marks every 997th byte with a changing letter: a at 0, j at 997, s at 1994, b at 2991. A
    // part lost, repeated or swapped moves the marks.
    for (std::size_t i = 0; i < payload.size(); i += 997)
        payload[i] = static_cast<char>('a' + i % 26);
    bool written = false;
    std::thread writer([&] {
        written = writeFrame(pair.writer, payload);
        // Arrives whole only if the first frame ended at exactly the right byte.
        writeFrame(pair.writer, "next");
    });
    const auto first = readFrame(pair.reader);
    const auto second = readFrame(pair.reader);
    writer.join();
    EXPECT_TRUE(written);
    ASSERT_TRUE(first);
    // Compared inside EXPECT_TRUE so that a failure does not print two strings of three million
    // characters.
    EXPECT_TRUE(*first == payload);
    EXPECT_EQ(second, "next");
}

TEST(Framing, WriteToClosedPeerFailsWithoutSignal)
{
    SocketPair pair;
    ::close(pair.reader);
    // The number is closed already and may be given to another file, so the pair must not keep it.
    pair.reader = -1;
    // An unhandled SIGPIPE would end the test program here instead of giving false.
    EXPECT_FALSE(writeFrame(pair.writer, std::string(1'000'000, 'x')));
}

TEST(Framing, MemoryBudgetRefusesFramesBeyondIt)
{
    orbvane::daemon::test::ManualScheduler clock;
    FrameMemoryBudget budget(100);
    const FrameReadLimits limits{10, 30s};
    {
        SocketPair pair;
        FrameReader reader(pair.reader, budget, clock, limits);
        // A frame of valid length that arrives complete, yet one byte more than the budget of 100
        // holds.
        writeAll(pair.writer, frameHeader(101) + std::string(101, 'a'));
        EXPECT_FALSE(reader.next());
    }
    SocketPair ok;
    FrameReader reader(ok.reader, budget, clock, limits);
    writeFrame(ok.writer, std::string(100, 'b'));
    EXPECT_TRUE(reader.next());
    // Nothing stays charged, neither for the refused frame nor for the one delivered.
    EXPECT_EQ(budget.inUse(), 0u);

    EXPECT_TRUE(budget.acquire(60));
    // 60 + 41 is 101, one too many. The refused request must charge nothing: after releasing 60,
    // the full 100 is free again.
    EXPECT_FALSE(budget.acquire(41));
    budget.release(60);
    EXPECT_TRUE(budget.acquire(100));
    // Small frames get theirs beyond the limit; then nothing else fits.
    budget.acquireAlways(5);
    EXPECT_EQ(budget.inUse(), 105u);
    EXPECT_FALSE(budget.acquire(1));
    budget.release(105);
}

// Only bytes that arrived are charged, never the length a frame announces.
TEST(Framing, MemoryBudgetChargesBytesAsTheyArrive)
{
    orbvane::daemon::test::ManualScheduler clock;
    FrameMemoryBudget budget(100'000'000);
    SocketPair pair;
    FrameReader reader(pair.reader, budget, clock, {});
    writeAll(pair.writer, frameHeader(50'000'000) + std::string(10, 'a'));
    std::thread reading([&] { EXPECT_FALSE(reader.next()); });
    // The reader now waits for the rest of the 50,000,000 bytes announced, with just the 10 that
    // came charged.
    EXPECT_TRUE(orbvane::daemon::test::eventually([&] { return budget.inUse() == 10; }));
    pair.closeWriter();
    reading.join();
    EXPECT_EQ(budget.inUse(), 0u);
}

TEST(Utf8, Validation)
{
    struct Case {
        std::string bytes;
        bool valid;
    };
    // The refused sequences are ones a lax decoder would accept: C0 AF is a two-byte form of "/",
    // ED A0 80 stands for U+D800 and F4 90 80 80 for U+110000. The NUL case needs its explicit
    // length of 3, or the string would end after "a".
    const Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {"команда STOP от UI", true},
        {"\xF0\x9F\x98\x80", true},     // four-byte emoji
        {"\xC3", false},                // cut two-byte sequence
        {"\xC3\x28", false},            // bad continuation
        {"\xC0\xAF", false},            // overlong
        {"\xED\xA0\x80", false},        // surrogate
        {"\xF4\x90\x80\x80", false},    // beyond U+10FFFF
        {"\x80", false},                // stray continuation
        {std::string("a\0b", 3), true}, // NUL is a valid character
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.bytes;
}
