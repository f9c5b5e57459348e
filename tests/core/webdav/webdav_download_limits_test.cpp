// The WebDAV client against peers that send more than they should, or send
// it too slowly: a body past the expected size fails at once and leaves
// nothing, and a trickling peer fails its call within the call's limit.
#include "core/concurrency/executors.h"
#include "core/files/fs_e2e_crypto.h"
#include "core/http/http_request.h"
#include "core/http/http_response.h"
#include "core/net/http_client.h"
#include "core/webdav/webdav_dav_client.h"
#include "core/webdav/webdav_exception.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <QCoroTimer>
#include <QDir>
#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace orbvane::test {
namespace {

using namespace std::chrono_literals;

constexpr qint64 kHundredMegabytes = 100LL * 1000 * 1000;

// How a peer's answer goes: what it announces and how it sends the bytes.
struct Stream {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers{};
    // Without a length the body goes chunked.
    std::optional<qint64> contentLength{};
    qint64 bytes = 0;
    qint64 pieceBytes = 64 * 1024;
    std::chrono::milliseconds pause{0};
    // Blanks read as the start of a listing still to come; a listing of
    // other bytes is refused at its first one.
    char fill = 'x';
};

// Counts what the handlers of one peer wrote, and how many of them began
// and ended.
struct StreamLog {
    qint64 written = 0;
    int started = 0;
    int ended = 0;
};

// A handler that sends `stream` until its bytes are out or the client left.
HttpHandler streaming(Stream stream, std::shared_ptr<StreamLog> log)
{
    return [stream, log](HttpRequest&, HttpResponse& response) -> QCoro::Task<void> {
        ++log->started;
        auto context = std::make_shared<QObject>();
        auto gone = std::make_shared<bool>(false);
        response.whenClientGone(context.get(), [gone] { *gone = true; });
        response.setStatus(stream.status);
        for (const auto& [name, value] : stream.headers)
            response.setHeader(name, value);
        if (stream.contentLength)
            response.setContentLength(*stream.contentLength);
        try {
            qint64 sent = 0;
            while (!*gone && sent < stream.bytes) {
                const QByteArray piece(std::min(stream.pieceBytes, stream.bytes - sent), stream.fill);
                co_await response.write(piece);
                sent += piece.size();
                log->written += piece.size();
                if (stream.pause.count() > 0)
                    co_await QCoro::sleepFor(stream.pause);
            }
            if (!*gone)
                co_await response.end();
        } catch (const std::exception&) {
            // The client went mid-body.
        }
        ++log->ended;
    };
}

class WebDavDownloadLimits : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Handlers still sending hold the server: let them see the client go.
        EXPECT_TRUE(allEnded());
    }
    bool allEnded() const
    {
        return QTest::qWaitFor([&] { return log->ended == log->started; }, 30'000);
    }

    QUrl serve(const QByteArray& path, Stream stream)
    {
        peer.on("GET", path, streaming(stream, log));
        peer.on("PROPFIND", path, streaming(std::move(stream), log));
        return peer.url(QString::fromLatin1(path));
    }
    QStringList leftBehind() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

    HttpClient http;
    Executors executors;
    TempDir dir;
    std::shared_ptr<StreamLog> log = std::make_shared<StreamLog>();
    FakeHttpServer peer;
};

// A 4-byte file served as 100 MB, however the excess comes: announced up
// front, chunked without a length, as a whole-file answer to a range, or
// as a range longer than asked for. Nothing is left behind, and the peer
// never gets to send anything like the whole excess.
TEST_F(WebDavDownloadLimits, BodiesBeyondTheExpectedSizeFailAtOnceAndLeaveNothing)
{
    struct Case {
        const char* name;
        Stream stream;
        qint64 expected;
        bool ranged;
    };
    const qint64 kRangedSize = 2 * 1024 * 1024;
    const Case cases[] = {
        {"announced", {.contentLength = kHundredMegabytes, .bytes = kHundredMegabytes}, 4, false},
        {"chunked", {.bytes = kHundredMegabytes}, 4, false},
        {"whole file for a range", {.bytes = kHundredMegabytes}, kRangedSize, true},
        {"range too long",
         {.status = 206, .headers = {{"Content-Range", "bytes 0-1048575/2097152"}}, .bytes = kHundredMegabytes},
         kRangedSize,
         true},
    };
    for (const Case& c : cases) {
        log->written = 0;
        const QUrl url = serve("/f", c.stream);
        WebDavDavClient client(http, executors, QStringLiteral("u"), QStringLiteral("p"));
        client.setRangedDownloads(1024 * 1024, 1024 * 1024);
        try {
            runTask(client.download(url, dir.filePath(QStringLiteral("got.bin")), std::nullopt, c.expected));
            ADD_FAILURE() << c.name << ": no error";
        } catch (const WebDavException& error) {
            EXPECT_TRUE(error.message().startsWith(QStringLiteral("Файл доехал не полностью")))
                << c.name << ": " << error.what();
        }
        EXPECT_EQ(leftBehind(), QStringList{}) << c.name;
        ASSERT_TRUE(allEnded()) << c.name;
        EXPECT_LT(log->written, 32LL * 1024 * 1024) << c.name;
    }
}

// A sealed body brings its nonce on top of the content: that much more is
// still the expected size.
TEST_F(WebDavDownloadLimits, ASealedBodyMayCarryItsNonce)
{
    const QByteArray plain = "four";
    const QByteArray sealed = FsE2eCrypto::derive(QStringLiteral("p"))->encrypt(plain);
    peer.on("GET", "/s", FakeHttpReply{.headers = {{"X-Orbvane-Enc", "1"}}, .body = sealed});
    WebDavDavClient client(http, executors, QStringLiteral("u"), QStringLiteral("p"));
    client.setEndToEnd(true);
    const QString target = dir.filePath(QStringLiteral("s.bin"));
    runTask(client.download(peer.url(QStringLiteral("/s")), target, std::nullopt, plain.size()));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), plain);
}

// A peer that sends a byte every 50 ms never trips the idle time-out; the
// listing, the index, its version and a download each fail on their own
// whole-call limit instead, long before the trickle would end.
TEST_F(WebDavDownloadLimits, TricklingPeersFailWithinTheCallLimits)
{
    const Stream trickle{.bytes = 400, .pieceBytes = 1, .pause = 50ms, .fill = ' '};
    const QUrl url = serve("/", trickle);
    WebDavDavClient client(http, executors, QStringLiteral("u"), QStringLiteral("p"));
    client.setTimeLimits(
        WebDavTimeLimits{.listing = 300ms, .index = 300ms, .downloadBase = 300ms, .minDownloadBytesPerSecond = 1024});
    const std::vector<std::pair<const char*, std::function<void()>>> calls{
        {"list", [&] { runTask(client.list(url)); }},
        {"index", [&] { runTask(client.fetchIndex(url)); }},
        {"version", [&] { runTask(client.fetchIndexVersion(url)); }},
        {"download", [&] { runTask(client.download(url, dir.filePath(QStringLiteral("t.bin")), std::nullopt, 400)); }},
    };
    for (const auto& [name, call] : calls) {
        try {
            call();
            ADD_FAILURE() << name << ": no error";
        } catch (const HttpClientError& error) {
            EXPECT_EQ(error.kind(), HttpClientError::Kind::Timeout) << name << ": " << error.what();
            EXPECT_TRUE(error.message().startsWith(QStringLiteral("not done within"))) << name << ": " << error.what();
        }
    }
    EXPECT_EQ(leftBehind(), QStringList{});
}

} // namespace
} // namespace orbvane::test
