// The helper client against a stand-in daemon: connecting, one request at a
// time, frame limits, status pushes, and the ends of a connection.
#include "runner/helper_client.h"
#include "tests/support/recording_daemon.h"
#include "tests/support/temp_dir.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>

using namespace orbvane;
using namespace orbvane::test;
using namespace std::chrono_literals;

namespace {

// What the client reported through its status callback, thread-safe.
class StatusLog {
public:
    // The client calls this from its reader thread while the test thread reads, so the list is
    // touched only under the lock.
    void add(const QString& word)
    {
        std::lock_guard lock(_mutex);
        _words.push_back(word);
        _changed.notify_all();
    }
    // Hands out a copy, so a caller can compare it while further words are still coming in.
    std::vector<QString> words() const
    {
        std::lock_guard lock(_mutex);
        return _words;
    }
    // Counts every word since the log was made, not just new ones. A test that has already seen 2
    // words must ask for 3 to wait for the next. Returns at once if they are already there, and
    // false when the time runs out.
    bool waitFor(std::size_t count, std::chrono::milliseconds timeout = 30s) const
    {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, timeout, [&] { return _words.size() >= count; });
    }

private:
    // Mutable because the const readers have to lock and wait too.
    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    std::vector<QString> _words;
};

class HelperClientTest : public ::testing::Test {
protected:
    HelperClientTest()
    {
        client.setOnStatus([this](const QString& word) { status.add(word); });
    }

    // The client waits on a reply the test then hands over frame by frame.
    std::optional<QString> requestOnThread(const QString& text, std::chrono::milliseconds timeout,
                                           const std::function<void()>& whileWaiting)
    {
        // Counted before the request can arrive, or a quick one would be
        // waited for twice.
        const std::size_t before = daemon.requests().size();
        // Written by the requester thread and read only after join(), which is why it needs no
        // lock.
        std::optional<QString> reply;
        std::thread requester([&] { reply = client.request(text, timeout); });
        daemon.waitForRequests(before + 1);
        // Runs on the test's own thread, once the daemon holds the request. A failed ASSERT inside
        // it leaves only the callback, so the join below is still reached.
        whileWaiting();
        requester.join();
        return reply;
    }

    // Before the client: its last "disconnected" comes while it goes.
    StatusLog status;
    // Members go in reverse order: first the client, then the daemon, then the folder that holds
    // their socket.
    TempDir dir;
    RecordingDaemon daemon{dir.filePath(QStringLiteral("helper.sock")).toStdString()};
    HelperClient client{dir.filePath(QStringLiteral("helper.sock"))};
};

// Connected, and the daemon has taken the connection (pushes reach it).
::testing::AssertionResult connected(HelperClient& client, RecordingDaemon& daemon)
{
    if (!client.connect())
        return ::testing::AssertionFailure() << "no connection";
    // A connect on a local socket can succeed before the other side has accepted it, and a push
    // sent in that gap would have no connection to go out on.
    if (!daemon.waitForOpenConnections(1))
        return ::testing::AssertionFailure() << "the daemon did not take the connection";
    return ::testing::AssertionSuccess();
}

// The four length bytes that precede a payload, in the machine's own byte order: 10 becomes 0A 00
// 00 00 on a little-endian one.
std::string header(std::uint32_t length)
{
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &length, 4);
    return bytes;
}

} // namespace

// --- connecting -------------------------------------------------------------

TEST_F(HelperClientTest, ConnectsOnceAndRequestsOverTheSameConnection)
{
    ASSERT_TRUE(daemon.listening());
    EXPECT_FALSE(client.isConnected());
    ASSERT_TRUE(client.connect());
    // A second connect while connected succeeds without opening anything, which the count of 1 at
    // the end confirms.
    EXPECT_TRUE(client.connect());
    daemon.queueReplies({"OK\nconnected", "OK\n"});
    EXPECT_EQ(client.request(QStringLiteral("STATUS\nATTACH=1"), 30s), QStringLiteral("OK\nconnected"));
    EXPECT_EQ(client.request(QStringLiteral("STOP"), 30s), QStringLiteral("OK\n"));
    EXPECT_EQ(daemon.requests(), (std::vector<std::string>{"STATUS\nATTACH=1", "STOP"}));
    EXPECT_EQ(daemon.connectionsAccepted(), 1u);
}

TEST_F(HelperClientTest, WithoutAConnectionNothingIsSent)
{
    // No connection gives nullopt, unlike a connection lost during the wait, which gives an ERR
    // text.
    EXPECT_EQ(client.request(QStringLiteral("STATUS"), 30s), std::nullopt);
    EXPECT_EQ(daemon.connectionsAccepted(), 0u);

    HelperClient nobody(dir.filePath(QStringLiteral("no-daemon.sock")));
    EXPECT_FALSE(nobody.connect());
    EXPECT_FALSE(nobody.isConnected());

    // A path cut to fit the address would name another file.
    const QString longPath = dir.filePath(QString(120, u'n') + QStringLiteral(".sock"));
    // A Linux socket address holds 108 bytes including the closing null, so 107 characters are
    // what a cut path would keep. This daemon sits at that shortened path and would count a
    // connection from a client that cut it.
    RecordingDaemon truncated(longPath.left(107).toStdString());
    EXPECT_FALSE(HelperClient(longPath).connect());
    EXPECT_EQ(truncated.connectionsAccepted(), 0u);
}

TEST_F(HelperClientTest, ReadsOnAThreadWithA512KiBStack)
{
    std::promise<std::size_t> stackSize;
    client.setOnStatus([&stackSize](const QString& word) {
        // A promise can be set only once, so other words, such as the closing "disconnected", must
        // not get past here.
        if (word != QLatin1String("connecting"))
            return;
        pthread_attr_t attributes;
        // Reads the attributes of the thread that is running the callback, so the measured size is
        // that of the reader and not of the test.
        pthread_getattr_np(pthread_self(), &attributes);
        std::size_t size = 0;
        pthread_attr_getstacksize(&attributes, &size);
        pthread_attr_destroy(&attributes);
        stackSize.set_value(size);
    });
    ASSERT_TRUE(connected(client, daemon));
    daemon.send("EV\nconnecting");
    auto measured = stackSize.get_future();
    // get() alone would block for good if the callback never ran.
    ASSERT_EQ(measured.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(measured.get(), HelperClient::kReaderStackSize);
    // Closed here, while the promise that the callback refers to still exists.
    client.close();
}

// --- frames -----------------------------------------------------------------

TEST_F(HelperClientTest, ReadsAFrameOfTheLargestLength)
{
    ASSERT_TRUE(client.connect());
    // 3 bytes of "OK\n" plus the limit less 3 make exactly the limit. All of it is ASCII, so the
    // reply has as many characters as the payload has bytes.
    const std::string payload = "OK\n" + std::string(HelperClient::kMaxFramePayload - 3, 'x');
    // An empty entry makes the daemon take the request without answering, which leaves the reply
    // to the test.
    daemon.queueReplies({std::nullopt});
    const auto reply = requestOnThread(QStringLiteral("GETLOGS"), 30s, [&] { daemon.send(payload); });
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->size(), qsizetype(HelperClient::kMaxFramePayload));
    EXPECT_TRUE(client.isConnected());
}

TEST_F(HelperClientTest, AFrameOfNoLengthOrBeyondTheLimitOrNotUtf8EndsTheConnection)
{
    // Each case breaks one rule. C3 opens a two-byte UTF-8 sequence that 28 cannot continue,
    // though that frame's length is right. The last header promises 10 bytes and only 3 follow, so
    // nothing but the end of the stream can settle it.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"length 50,000,001", header(HelperClient::kMaxFramePayload + 1) + "OK\n"},
        {"length 0", header(0) + "OK\n"},
        {"invalid UTF-8", RecordingDaemon::frame("OK\n\xC3\x28")},
        {"end of stream inside a frame", header(10) + "OK\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log keeps growing over the cases: the first waits for word 1, the fourth for word 4.
        const std::size_t statusBefore = status.words().size();
        ASSERT_TRUE(connected(client, daemon));
        daemon.queueReplies({std::nullopt});
        QElapsedTimer elapsed;
        elapsed.start();
        const auto reply = requestOnThread(QStringLiteral("STATUS"), 30s, [&] {
            daemon.sendRaw(c.bytes);
            // Compared as a std::string, since two char pointers would compare by address.
            if (c.name == std::string("end of stream inside a frame"))
                daemon.dropConnections();
        });
        EXPECT_EQ(reply, QString::fromLatin1(HelperClient::kConnectionLost));
        // Well below the 30 s timeout, so the answer must have come from the connection ending and
        // not from the wait running out.
        EXPECT_LT(elapsed.elapsed(), 10'000);
        EXPECT_FALSE(client.isConnected());
        ASSERT_TRUE(status.waitFor(statusBefore + 1));
        EXPECT_EQ(status.words().back(), QStringLiteral("disconnected"));
        // The next round waits for one open connection and must not count this one.
        EXPECT_TRUE(daemon.waitForOpenConnections(0));
    }
}

TEST_F(HelperClientTest, ARequestNoFrameCanCarryIsNotSent)
{
    ASSERT_TRUE(client.connect());
    // Each x is one byte in UTF-8, which puts this request a single byte over the limit.
    const QString tooLong(qsizetype(HelperClient::kMaxFramePayload) + 1, u'x');
    EXPECT_EQ(client.request(tooLong, 30s), QString::fromLatin1(HelperClient::kInvalidRequest));
    // An empty request would need a frame of length 0, which the client itself treats as broken
    // when it receives one.
    EXPECT_EQ(client.request(QString(), 30s), QString::fromLatin1(HelperClient::kInvalidRequest));
    // The connection stays usable.
    daemon.queueReplies({"OK\nstopped"});
    EXPECT_EQ(client.request(QStringLiteral("SRVSTATUS"), 30s), QStringLiteral("OK\nstopped"));
    EXPECT_EQ(daemon.requests(), std::vector<std::string>{"SRVSTATUS"});
}

// --- pushes and replies -----------------------------------------------------

TEST_F(HelperClientTest, PushesBetweenRepliesGoToTheStatusCallback)
{
    ASSERT_TRUE(connected(client, daemon));
    daemon.queueReplies({std::nullopt});
    const auto reply = requestOnThread(QStringLiteral("START\nCONFIG=2\n{}"), 30s, [&] {
        daemon.send("EV\nconnecting");
        // A push with nothing after its first line still counts, and reaches the callback as an
        // empty word.
        daemon.send("EV\n");
        // Both pushes are handled before the reply goes out, so they really did arrive during the
        // wait. If this fails, no reply is sent and the request runs into its timeout.
        ASSERT_TRUE(status.waitFor(2));
        daemon.send("OK\n");
        daemon.send("EV\nconnected");
    });
    // The pushes left the request waiting for its own reply.
    EXPECT_EQ(reply, QStringLiteral("OK\n"));
    // This push follows the reply, so request() may return before it has been read.
    ASSERT_TRUE(status.waitFor(3));
    EXPECT_EQ(status.words(),
              (std::vector<QString>{QStringLiteral("connecting"), QString(), QStringLiteral("connected")}));
}

TEST_F(HelperClientTest, AReplyNobodyWaitsForIsDropped)
{
    ASSERT_TRUE(connected(client, daemon));
    daemon.send("OK\nstray");
    daemon.send("EV\nconnected");
    // Frames are read in order, so seeing this word proves the stray reply is already gone.
    // Without the wait it could arrive during the request below and be taken for its answer.
    ASSERT_TRUE(status.waitFor(1));
    daemon.queueReplies({"OK\nmine"});
    EXPECT_EQ(client.request(QStringLiteral("STATUS"), 30s), QStringLiteral("OK\nmine"));
}

// --- the end of a connection ------------------------------------------------

TEST_F(HelperClientTest, ALostConnectionAnswersTheWaitingRequestAtOnce)
{
    ASSERT_TRUE(client.connect());
    daemon.queueReplies({std::nullopt});
    QElapsedTimer elapsed;
    elapsed.start();
    const auto reply = requestOnThread(QStringLiteral("START\nCONFIG=2\n{}"), 30s, [&] { daemon.dropConnections(); });
    // Spelled out rather than taken from the constant, so a change to the text itself shows up
    // here.
    EXPECT_EQ(reply, QStringLiteral("ERR\nhelper connection lost"));
    EXPECT_LT(elapsed.elapsed(), 10'000);
    ASSERT_TRUE(status.waitFor(1));
    EXPECT_EQ(status.words(), std::vector<QString>{QStringLiteral("disconnected")});
    // Not connected any more: the next request answers nothing at once.
    EXPECT_EQ(client.request(QStringLiteral("STATUS"), 30s), std::nullopt);
    // And the next connect makes a new connection (counted once the daemon
    // has let the dropped one go, so the two are not mistaken).
    ASSERT_TRUE(daemon.waitForOpenConnections(0));
    EXPECT_TRUE(connected(client, daemon));
    EXPECT_EQ(daemon.connectionsAccepted(), 2u);
}

TEST_F(HelperClientTest, ATimedOutRequestClosesTheConnectionSoALateReplyPairsWithNothing)
{
    ASSERT_TRUE(client.connect());
    daemon.queueReplies({std::nullopt, std::nullopt});
    // A timeout gives nullopt, the same as having no connection, and not an ERR text.
    EXPECT_EQ(client.request(QStringLiteral("START\nCONFIG=2\n{}"), 200ms), std::nullopt);
    EXPECT_FALSE(client.isConnected());
    ASSERT_TRUE(status.waitFor(1));
    EXPECT_EQ(status.words().back(), QStringLiteral("disconnected"));
    EXPECT_TRUE(daemon.waitForOpenConnections(0));

    // The daemon gets round to the first request only after the second
    // arrived: its late reply must not become the second one's answer.
    ASSERT_TRUE(client.connect());
    const auto reply = requestOnThread(QStringLiteral("STATUS\nATTACH=1"), 30s, [&] {
        // Replies carry no mark of their request. On a kept connection this one would arrive first
        // and answer STATUS, but request 0 belongs to the closed connection.
        daemon.replyTo(0, "ERR\nlate reply to START");
        daemon.replyTo(1, "OK\nconnected");
    });
    EXPECT_EQ(reply, QStringLiteral("OK\nconnected"));
}

TEST_F(HelperClientTest, CloseEndsTheConnectionAndReportsDisconnected)
{
    ASSERT_TRUE(client.connect());
    client.close();
    EXPECT_FALSE(client.isConnected());
    // The word is waited for and not read straight after close(), since it comes through the
    // callback.
    ASSERT_TRUE(status.waitFor(1));
    EXPECT_EQ(status.words(), std::vector<QString>{QStringLiteral("disconnected")});
    EXPECT_TRUE(daemon.waitForOpenConnections(0));
}
