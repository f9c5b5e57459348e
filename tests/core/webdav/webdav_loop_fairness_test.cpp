// Work that grows with the size of a folder or an index runs on the
// executors: while it waits for them, the loop answers other clients.
#include "tests/core/webdav/webdav_test_fixture.h"

#include "core/files/file_trash.h"
#include "core/files/folder_index.h"

#include <QDir>
#include <QFileInfo>

#include <QSemaphore>

#include <nlohmann/json.hpp>

namespace orbvane::test {
namespace {

// Adds a loaded and scanned index to the fixture's server, which the first test reads back and the
// second watches for changes.
class WebDavLoopFairness : public WebDavFixture {
protected:
    void SetUp() override
    {
        WebDavFixture::SetUp();
        dir.write("share/a.txt", "alpha");
        dir.write("share/sub/b.txt", "beta");
        FolderIndex::Options options;
        options.stateDir = state.path();
        server->config().index = std::make_shared<FolderIndex>(QStringLiteral("dev1"), root, hashCache, options);
        runTask(server->config().index->load());
        // Scanned after both files are written, so the index holds entries for them before a test
        // begins.
        runTask(server->config().index->scan());
    }

    // Sends `head` while every thread of `pool` is held: the answer must
    // wait for the pool while another client is served, then come whole.
    RawHttpResponse whilePoolHeld(QThreadPool& pool, const QByteArray& head)
    {
        // The semaphore starts at zero, so the tasks below block in acquire(). One per pool thread
        // leaves none free, and work queued later has to wait.
        QSemaphore gate;
        const int threads = pool.maxThreadCount();
        for (int i = 0; i < threads; ++i)
            pool.start([&gate] { gate.acquire(); });
        RawHttpResponse answer;
        runBlockingClient(port(), [&](QTcpSocket& socket) {
            socket.write(head);
            ASSERT_TRUE(socket.waitForBytesWritten(5000));
            // A second connection gets its full answer while the first is stuck, which shows that
            // the loop itself is not blocked.
            const auto other = rawRequest(port(), "OPTIONS", "/", {{"Authorization", auth()}});
            EXPECT_EQ(other.status, 200);
            // Were the work done on the loop, bytes would arrive within these 200 ms and fail the
            // check.
            EXPECT_FALSE(socket.waitForReadyRead(200));
            // One permit per blocked task: with fewer, waitForDone() below would never return.
            gate.release(threads);
            answer = readRawResponse(socket);
        });
        // The tasks hold a reference to the local gate, so they must have ended before it is
        // destroyed.
        pool.waitForDone();
        return answer;
    }

    static QByteArray auth() { return basicAuth("user", QStringLiteral("sécret").toUtf8()); }
};

TEST_F(WebDavLoopFairness, SyncIndexIsSerialisedOffTheLoop)
{
    for (const QByteArray iv : {"1", "2"}) {
        SCOPED_TRACE(iv.constData());
        const auto answer =
            whilePoolHeld(executors.cpuPool(), "GET /?syncindex=1&iv=" + iv +
                                                   " HTTP/1.1\r\nHost: x\r\nAuthorization: " + auth() + "\r\n\r\n");
        ASSERT_EQ(answer.status, 200);
        const auto wire = nlohmann::json::parse(answer.body.toStdString());
        // Dumped and parsed again, so both sides have gone through JSON text before they are
        // compared.
        auto expected = nlohmann::json::parse(server->config().index->toWire(iv == "2").dump());
        expected["enc"] = 1;
        EXPECT_EQ(wire, expected);
        EXPECT_EQ(wire["device"], "dev1");
    }
}

TEST_F(WebDavLoopFairness, DeleteWorksOffTheLoop)
{
    // The round without trash comes first: a tree left in the trash by the other round would break
    // its last check.
    for (const bool withTrash : {false, true}) {
        SCOPED_TRACE(withTrash ? "into the trash" : "for good");
        dir.write("share/tree/x/1.txt", "1");
        runTask(server->config().index->scan());
        // Created after the scan: only the delete can tell the index of it.
        dir.write("share/tree/x/late.txt", "late");
        server->config().trash = withTrash ? std::make_shared<FileTrash>(root, 3) : nullptr;
        const auto answer = whilePoolHeld(executors.ioPool(),
                                          "DELETE /tree/ HTTP/1.1\r\nHost: x\r\nAuthorization: " + auth() + "\r\n\r\n");
        EXPECT_EQ(answer.status, 204);
        EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/tree")));
        const auto& index = *server->config().index;
        ASSERT_TRUE(index[QStringLiteral("tree/x/late.txt")]);
        EXPECT_TRUE(index[QStringLiteral("tree/x/late.txt")]->deleted);
        const QDir trash(root + QStringLiteral("/Корзина"));
        EXPECT_EQ(!trash.entryList({QStringLiteral("tree*")}, QDir::Dirs).isEmpty(), withTrash);
    }
}

} // namespace
} // namespace orbvane::test
