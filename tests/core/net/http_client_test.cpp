/*
 * Runs HttpClient against scripted servers inside the test process and checks what comes back:
 * answers, error kinds, timeouts, cancellation, redirects, and bodies that go to memory, files or
 * sinks. Typically a test registers replies by method and path, builds a request for that server,
 * and drives the client's coroutine to its end with runTask. It then compares the answer or the
 * caught HttpClientError with what the server recorded. Routes and recorded requests pile up on
 * the server during a test, so checks that index or count them depend on the order of the sends
 * before them.
 */
#include "core/http/http_server.h"
#include "core/net/http_answer_stream.h"
#include "core/net/http_body_sink.h"
#include "core/net/http_client.h"
#include "core/util/late_delete.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QtConcurrent>

#include <QCoroFuture>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
#include <stdexcept>
#include <thread>

#include <unistd.h>

namespace orbvane {
namespace {

using namespace std::chrono_literals;
using test::FakeHttpReply;
using test::FakeHttpServer;
using test::runTask;
using test::TempDir;
using Kind = HttpClientError::Kind;

// Passes the location through untouched, so callers can give a bare path, an absolute URL or one
// with another scheme. The status matters where the method is checked: 303 turns a POST into a
// GET, while 307 repeats the request as it was.
FakeHttpReply redirectTo(const QByteArray& location, int status = 302)
{
    return {.status = status, .headers = {{"Location", location}}};
}

// A new fixture is built for each test, so routes, recorded requests and client settings never
// carry over. Members are destroyed in reverse order: the client ends while its server still
// exists.
class HttpClientTest : public ::testing::Test {
protected:
    HttpClientRequest request(const QByteArray& method, const QString& path) const
    {
        HttpClientRequest out;
        out.method = method;
        out.url = server.url(path);
        return out;
    }

    HttpClientResponse send(HttpClientRequest request) { return runTask(client.send(std::move(request))); }

    // Turns the expected exception into a value whose kind, status and message can be checked.
    // Other exception types pass straight through. An unexpected success is recorded as a failure,
    // but the test goes on, with a Network error standing in for the result.
    HttpClientError failureOf(HttpClientRequest request)
    {
        try {
            send(std::move(request));
        } catch (const HttpClientError& error) {
            return error;
        }
        ADD_FAILURE() << "the request succeeded";
        return HttpClientError(Kind::Network, QString());
    }

    FakeHttpServer server;
    HttpClient client;
    TempDir dir;
};

// --- answers ----------------------------------------------------------------

TEST_F(HttpClientTest, SendsTheRequestAndReturnsTheAnswer)
{
    server.on(
        "POST", "/api/login",
        FakeHttpReply{.status = 201, .headers = {{"Content-Type", "application/json"}}, .body = R"({"ok":true})"});
    // The route was registered without a query, yet this request must still reach it; the query is
    // checked in the recorded target instead.
    auto login = request("POST", "/api/login?lang=en");
    login.headers.set("Content-Type", "application/json");
    login.headers.set("X-Token", "abc");
    login.body = QByteArray(R"({"user":"u"})");

    const auto answer = send(login);

    EXPECT_EQ(answer.status, 201);
    EXPECT_TRUE(answer.isSuccess());
    EXPECT_EQ(answer.reason, "Created");
    // Looked up in lower case on purpose: the server sent "Content-Type", and header names match
    // without regard to case.
    EXPECT_EQ(answer.headers.value("content-type"), "application/json");
    EXPECT_EQ(answer.body, R"({"ok":true})");
    EXPECT_EQ(answer.url, login.url);
    const auto received = server.requests();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].target, "/api/login?lang=en");
    EXPECT_EQ(received[0].headers.value("X-Token"), "abc");
    // The test sets no length itself, so this one comes from the client: {"user":"u"} is 12 bytes.
    EXPECT_EQ(received[0].headers.value("Content-Length"), "12");
    EXPECT_EQ(received[0].body, R"({"user":"u"})");
}

TEST_F(HttpClientTest, HeadAndEmptyAnswersComplete)
{
    // A HEAD answer announces the length of a body that never follows. The client has to end at
    // the head, with Content-Length 10 and an empty body, instead of waiting for ten bytes. The
    // 204 below is the other answer that ends without a body.
    server.on("HEAD", "/file", FakeHttpReply{.body = "0123456789"});
    server.on("DELETE", "/file", FakeHttpReply{.status = 204});

    const auto head = send(request("HEAD", "/file"));
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.headers.value("Content-Length"), "10");
    EXPECT_TRUE(head.body.isEmpty());
    EXPECT_EQ(send(request("DELETE", "/file")).status, 204);
}

TEST_F(HttpClientTest, NonSuccessStatusIsReturnedOrThrownAsAsked)
{
    // The 401 carries a challenge header, so that a network stack which reacts to challenges still
    // has to hand the status and body back like any other answer.
    const struct {
        int status;
        QList<QPair<QByteArray, QByteArray>> headers;
    } cases[] = {
        {400, {}}, {401, {{"WWW-Authenticate", "Basic realm=\"x\""}}}, {404, {}}, {409, {}}, {500, {}}, {503, {}},
    };
    for (const auto& c : cases) {
        // Each status gets its own path because a second reply on one route queues behind the
        // first. The single reply repeats, so it serves both the lenient and the strict request
        // below.
        const QString path = QStringLiteral("/status/%1").arg(c.status);
        server.on("GET", path.toUtf8(), FakeHttpReply{.status = c.status, .headers = c.headers, .body = "why"});

        const auto answer = send(request("GET", path));
        EXPECT_EQ(answer.status, c.status);
        EXPECT_FALSE(answer.isSuccess());
        EXPECT_EQ(answer.body, "why") << c.status;

        // The same answer, now asked for as an exception. The error has to carry the whole
        // response, since a caller using this mode has no other way to read the server's
        // explanation.
        auto strict = request("GET", path);
        strict.throwOnHttpError = true;
        const auto error = failureOf(strict);
        EXPECT_EQ(error.kind(), Kind::HttpStatus) << c.status;
        EXPECT_EQ(error.status(), c.status);
        EXPECT_EQ(error.response().body, "why");
        EXPECT_TRUE(error.message().contains(QStringLiteral("answered %1").arg(c.status))) << error.what();
    }
}

TEST_F(HttpClientTest, ABodyAboveTheMemoryLimitFails)
{
    server.on("GET", "/big", FakeHttpReply{.body = QByteArray(5000, 'x')});
    auto get = request("GET", "/big");
    // The limit is inclusive: 5000 bytes fail against a limit of 1000 and pass against a limit of
    // exactly 5000. The request is handed over by value, so the same object can be changed and
    // sent again.
    get.maxBodyBytes = 1000;
    EXPECT_EQ(failureOf(get).kind(), Kind::BodyTooLarge);
    get.maxBodyBytes = 5000;
    EXPECT_EQ(send(get).body.size(), 5000);
}

// --- transport failures ---------------------------------------------------

TEST_F(HttpClientTest, TransportFailuresHaveTheirKind)
{
    // Listening on port 0 lets the system pick a free port. Once the listener is closed nothing
    // answers there, which gives the first case a port that refuses connections.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 freePort = closed.serverPort();
    closed.close();

    // The .invalid domain is reserved and never resolves. The https case dials the plain HTTP
    // server, so the handshake cannot succeed. The last two must be turned down for the URL
    // itself: one has a scheme the client does not speak, the other has neither scheme nor host.
    const struct {
        QString url;
        Kind kind;
    } cases[] = {
        {QStringLiteral("http://127.0.0.1:%1/").arg(freePort), Kind::ConnectionRefused},
        {QStringLiteral("http://no-such-host.invalid/"), Kind::HostNotFound},
        {QStringLiteral("https://127.0.0.1:%1/").arg(server.port()), Kind::Tls},
        {QStringLiteral("ftp://127.0.0.1/file"), Kind::InvalidUrl},
        {QStringLiteral("/relative/only"), Kind::InvalidUrl},
    };
    for (const auto& c : cases) {
        // No method is set here, so the "GET " expected at the start of each message also pins the
        // default method.
        HttpClientRequest get;
        get.url = QUrl(c.url);
        const auto error = failureOf(get);
        EXPECT_EQ(error.kind(), c.kind) << c.url.toStdString() << ": " << error.what();
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("GET "))) << error.what();
    }
}

TEST_F(HttpClientTest, AConnectionClosedMidBodyFailsAndLeavesTheFileAlone)
{
    // The connection drops after 30000 bytes of a 100000-byte body, so the download fails after
    // the client has already begun to receive it.
    server.on("GET", "/cut", FakeHttpReply{.body = QByteArray(100000, 'x'), .closeAfterBytes = 30000});
    const QString target = dir.write("kept.bin", "old content");
    qint64 received = 0;
    auto get = request("GET", "/cut");
    get.responseFile = target;
    get.onDownloadProgress = [&](qint64 done, qint64) { received = done; };

    const auto error = failureOf(get);

    EXPECT_EQ(error.kind(), Kind::ConnectionClosed) << error.what();
    EXPECT_GT(received, 0); // the head and part of the body had arrived
    EXPECT_EQ(dir.read("kept.bin"), "old content");
    // Listing the folder checks more than the target: a partial or temporary file left beside
    // kept.bin would show up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"kept.bin"});
}

// --- timeout ----------------------------------------------------------------

TEST_F(HttpClientTest, NoAnswerWithinTheTimeoutFails)
{
    server.on("GET", "/late", FakeHttpReply{.body = "late", .delay = 3s});
    auto get = request("GET", "/late");
    get.timeout = 200ms;
    QElapsedTimer clock;
    clock.start();

    const auto error = failureOf(get);

    EXPECT_EQ(error.kind(), Kind::Timeout) << error.what();
    EXPECT_TRUE(error.message().contains(QStringLiteral("200 ms"))) << error.what();
    // The answer is due after 3 seconds, so ending in under 2 shows that the timeout ended the
    // request and not the server.
    EXPECT_LT(clock.elapsed(), 2000);
}

// A stream a player holds open may wait any time once connected: only the
// connecting is timed. The same late answer fails under an idle timeout.
TEST_F(HttpClientTest, ATimeoutOnlyWhileConnectingLetsALateAnswerCome)
{
    server.on("GET", "/late", FakeHttpReply{.body = "late", .delay = 700ms});
    for (const bool onlyConnecting : {true, false}) {
        auto get = request("GET", "/late");
        get.timeout = 150ms;
        get.timeoutOnlyConnecting = onlyConnecting;
        // The stream takes the request by move, which is why it is built anew on each pass.
        HttpAnswerStream answer(client, std::move(get));
        try {
            const HttpClientResponse head = runTask(answer.head());
            // Both passes share one try block, and the flag tells which outcome belongs to which
            // pass. With 700 ms of delay against a 150 ms timeout, success is right only when
            // connecting alone is timed, and a Timeout only when it is not.
            EXPECT_TRUE(onlyConnecting);
            EXPECT_EQ(head.status, 200);
            EXPECT_EQ(runTask(answer.read()), "late");
        } catch (const HttpClientError& error) {
            EXPECT_FALSE(onlyConnecting) << error.what();
            EXPECT_EQ(error.kind(), Kind::Timeout);
        }
    }
}

// The timed-out request's coroutine resumes from inside the network stack's
// own handling of the aborted answer; its owner may end the client right
// there, as a one-shot probe does.
TEST_F(HttpClientTest, TheClientCanGoRightAfterATimedOutRequest)
{
    // A server that takes the request and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // A small body goes through the network manager, a large one directly.
    for (const qsizetype size : {qsizetype(16), HttpClient::kDirectBodyBytes * 4}) {
        // Held by pointer so that ownership can move into the coroutine below, which ends the
        // client itself.
        auto owned = std::make_unique<HttpClient>();
        HttpClientRequest put{.method = "PUT",
                              .url = QUrl(QStringLiteral("http://127.0.0.1:%1/late").arg(silent.serverPort()))};
        put.body = QByteArray(size, 'b');
        put.timeout = 100ms;
        // The client and the request are parameters, not captures: a coroutine keeps its
        // parameters in its own frame, so they stay valid across the suspension.
        auto probe = [](std::unique_ptr<HttpClient> client,
                        HttpClientRequest sent) -> QCoro::Task<HttpClientError::Kind> {
            std::optional<HttpClientError::Kind> kind;
            try {
                auto sending = client->send(std::move(sent));
                co_await sending;
            } catch (const HttpClientError& error) {
                kind = error.kind();
            }
            // Nothing suspends between the catch and this reset, so the client is destroyed within
            // the very resumption that delivered the timeout. An extra co_await in between would
            // stop the test from covering that case.
            client.reset();
            // If the request succeeds, kind stays empty and becomes Network, which fails the
            // comparison with Timeout.
            co_return kind.value_or(Kind::Network);
        };
        auto probing = probe(std::move(owned), put);
        EXPECT_EQ(runTask(std::move(probing)), Kind::Timeout) << "body bytes: " << size;
        // Whatever the stack does once the loop is back must not touch the
        // ended client.
        QTest::qWait(50);
    }
}

TEST_F(HttpClientTest, ASlowSteadyBodyOutlastsTheTimeoutWithProgress)
{
    // Ten chunks of 1000 bytes, 60 ms apart, take more than 500 ms in all. With a 300 ms timeout
    // the request completes only if arriving data starts the wait afresh.
    const QByteArray body = QByteArray(10 * 1000, 's');
    server.on("GET", "/slow", FakeHttpReply{.body = body, .slowChunkBytes = 1000, .slowInterval = 60ms});
    QList<qint64> progress;
    auto get = request("GET", "/slow");
    get.timeout = 300ms; // shorter than the whole body, longer than each gap
    get.onDownloadProgress = [&](qint64 done, qint64 total) {
        EXPECT_EQ(total, body.size());
        progress.append(done);
    };

    const auto answer = send(get);

    EXPECT_EQ(answer.body, body);
    // Ten chunks are sent but only five reports are required, because several chunks may be read
    // in one go. The reports must still never go backwards and must end at the full size.
    ASSERT_GE(progress.size(), 5);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.last(), body.size());
}

// --- cancellation -----------------------------------------------------------

TEST_F(HttpClientTest, AStopBeforeSendingSendsNothing)
{
    // The stop is requested before the request even exists, so no later signal will arrive: the
    // client has to look at the token's state before it connects.
    std::stop_source stop;
    stop.request_stop();
    auto get = request("GET", "/any");
    get.cancel = stop.get_token();
    EXPECT_EQ(failureOf(get).kind(), Kind::Cancelled);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(HttpClientTest, AStopFromAnotherThreadAbortsARunningDownload)
{
    // At 1000 bytes every 50 ms the whole body needs about 5 seconds. The stop comes at 300 ms,
    // when some data is already in, and the 3 second bound below shows that the download was cut
    // off and did not run to its end.
    server.on("GET", "/stream",
              FakeHttpReply{.body = QByteArray(100 * 1000, 'x'), .slowChunkBytes = 1000, .slowInterval = 50ms});
    std::stop_source stop;
    qint64 received = 0;
    auto get = request("GET", "/stream");
    get.cancel = stop.get_token();
    get.responseFile = dir.filePath("never.bin");
    get.onDownloadProgress = [&](qint64 done, qint64) { received = done; };
    std::thread stopper([&] {
        std::this_thread::sleep_for(300ms);
        stop.request_stop();
    });
    QElapsedTimer clock;
    clock.start();

    const auto error = failureOf(get);
    // The thread uses the stop source by reference and must be joined before it goes out of scope:
    // destroying a joinable std::thread terminates the process.
    stopper.join();

    EXPECT_EQ(error.kind(), Kind::Cancelled) << error.what();
    EXPECT_GT(received, 0);
    EXPECT_LT(clock.elapsed(), 3000);
    // Neither never.bin nor any partial file may remain after the abort.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(HttpClientTest, DestroyingTheClientCancelsItsRequests)
{
    server.on("GET", "/late", FakeHttpReply{.body = "late", .delay = 10s});
    auto owned = std::make_unique<HttpClient>();
    // The timer fires while runTask is waiting for the answer, so the client is destroyed in the
    // middle of its own request. The answer is 10 seconds away and cannot win that race.
    QTimer::singleShot(100ms, [&] { owned.reset(); });
    try {
        runTask(owned->send(request("GET", "/late")));
        ADD_FAILURE() << "the request succeeded";
    } catch (const HttpClientError& error) {
        EXPECT_EQ(error.kind(), Kind::Cancelled) << error.what();
    }
    // Confirms that the timer really ran, so the Cancelled error came from the client's end.
    EXPECT_EQ(owned, nullptr);
}

// An answer stream outlives its client: the client ends while the stream's
// sink holds a piece, and the request's coroutines resume later, when the
// reader takes the piece or drops the stream. They must not write into the
// ended client: its memory is filled with a pattern that must stay.
TEST_F(HttpClientTest, AnAnswerStreamOutlivingItsClientLeavesTheClientAlone)
{
    const QByteArray body(16 * 1024 * 1024, 'p');
    server.on("GET", "/big", FakeHttpReply{.body = body});
    constexpr unsigned char kPattern = 0xA5;
    for (const bool readOn : {true, false}) {
        SCOPED_TRACE(readOn ? "the reader reads on" : "the reader drops the stream");
        // The client lives in a buffer owned by the test, so its memory stays readable after its
        // destructor has run. A late write then shows as a changed byte instead of landing in
        // freed memory.
        alignas(HttpClient) std::array<unsigned char, sizeof(HttpClient)> storage{};
        auto* owned = new (storage.data()) HttpClient;
        auto answer = std::make_unique<HttpAnswerStream>(*owned, request("GET", "/big"));
        ASSERT_EQ(runTask(answer->head()).status, 200);
        QByteArray taken = runTask(answer->read());
        ASSERT_FALSE(taken.isEmpty());
        // Let the sink take the next piece and hold it for the reader.
        QTest::qWait(300);

        // Placement new calls for an explicit destructor call, which ends the client without
        // releasing its memory. The fill has to come after it, since the destructor itself still
        // uses those bytes.
        owned->~HttpClient();
        storage.fill(kPattern);
        if (readOn) {
            try {
                // Pieces already held by the stream may still arrive before the failure, so the
                // number of good reads is left open. What is fixed is the end: a Cancelled error
                // and never the empty piece that marks a complete answer. All that was read must
                // be genuine but short of the full 16 MiB.
                for (;;) {
                    const QByteArray piece = runTask(answer->read());
                    if (piece.isEmpty())
                        break;
                    taken += piece;
                }
                ADD_FAILURE() << "the answer completed after its client ended";
            } catch (const HttpClientError& error) {
                EXPECT_EQ(error.kind(), Kind::Cancelled) << error.what();
            }
            EXPECT_LT(taken.size(), body.size());
            EXPECT_TRUE(std::all_of(taken.begin(), taken.end(), [](char c) { return c == 'p'; }));
        } else {
            answer.reset();
        }
        // Gives late resumptions and deferred deletions their chance to run, then drops the stream
        // if the reader still has it. The pattern is checked only after all of this, so the
        // stream's own teardown is covered too.
        QTest::qWait(100);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        answer.reset();
        EXPECT_TRUE(std::all_of(storage.begin(), storage.end(), [](unsigned char b) { return b == kPattern; }))
            << "a request wrote into its ended client";
    }
}

// A client ended where no event loop runs again (the last thing a process
// does) must not leave its network manager, and the HTTP thread it runs,
// for the exit handlers: that thread then raced the static destructors and
// crashed now and then.
TEST_F(HttpClientTest, AClientEndedWithoutALoopLeavesNoManagerForTheExitHandlers)
{
    server.on("GET", "/ok", FakeHttpReply{.body = "ok"});
    // Flushes deletions left pending by earlier work, so that the count starts from 0 and the 1
    // seen below can only be this client's manager.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(objectsLeftForExit(), 0);
    auto owned = std::make_unique<HttpClient>();
    EXPECT_EQ(runTask(owned->send(request("GET", "/ok"))).body, "ok");
    owned.reset();
    // No event loop runs between the reset and this check, so the deferred deletion is still
    // pending and counts as 1. Sending the deferred deletes by hand then brings it to 0, as a
    // running loop would.
    EXPECT_EQ(objectsLeftForExit(), 1) << "nothing would end the manager before exit";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(objectsLeftForExit(), 0) << "a running loop still deletes it at once";
}

// --- redirects ----------------------------------------------------------------

TEST_F(HttpClientTest, FollowsRedirectsWithinTheOrigin)
{
    // The chain mixes both forms of Location: a relative path with a query, then an absolute URL.
    // The answer has to report the last URL, and the server sees three requests.
    server.on("GET", "/old", redirectTo("/middle?x=1", 301));
    server.on("GET", "/middle", redirectTo(server.url("/new").toEncoded(), 308));
    server.on("GET", "/new", FakeHttpReply{.body = "here"});
    QList<qint64> progress;
    auto get = request("GET", "/old");
    get.onDownloadProgress = [&](qint64 done, qint64) { progress.append(done); };

    const auto answer = send(get);

    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "here");
    EXPECT_EQ(answer.url, server.url("/new"));
    EXPECT_EQ(server.requests().size(), 3);
    EXPECT_EQ(progress.last(), 4); // the redirects' own bodies are not counted
}

TEST_F(HttpClientTest, RedirectsRewriteTheMethodAsBrowsersDo)
{
    const QString upload = dir.write("upload.bin", QByteArray(70000, 'u'));
    server.on("POST", "/form", redirectTo("/result", 303));
    server.on("GET", "/result", FakeHttpReply{.body = "done"});
    server.on("PUT", "/moved", redirectTo("/file", 307));
    server.on("PUT", "/file", FakeHttpReply{.status = 201});

    auto post = request("POST", "/form");
    post.headers.set("Content-Type", "text/plain");
    post.body = QByteArray("field=1");
    EXPECT_EQ(send(post).body, "done");
    auto put = request("PUT", "/moved");
    put.body = HttpFileBody{upload};
    EXPECT_EQ(send(put).status, 201);
    // A body made as it is sent comes from a device opened afresh for the
    // second attempt.
    int opened = 0;
    auto made = request("PUT", "/moved");
    made.body = HttpDeviceBody{[&]() -> std::unique_ptr<QIODevice> {
        auto buffer = std::make_unique<QBuffer>();
        // Each opening makes the buffer one byte longer, 5001 then 5002, so the recorded sizes
        // tell which opening fed which attempt. The second Content-Length must therefore be worked
        // out anew and not carried over from the first.
        buffer->setData(QByteArray(5000 + ++opened, 'd'));
        buffer->open(QIODevice::ReadOnly);
        return buffer;
    }};
    EXPECT_EQ(send(made).status, 201);
    EXPECT_EQ(opened, 2);

    // Each of the three sends takes two requests, in order: POST /form and GET /result at 0 and 1,
    // then PUT /moved and PUT /file at 2 and 3, and the same pair again at 4 and 5. An extra send
    // above would shift these positions.
    const auto received = server.requests();
    ASSERT_EQ(received.size(), 6);
    EXPECT_EQ(received[1].method, "GET"); // 303: the body stays behind
    EXPECT_TRUE(received[1].body.isEmpty());
    EXPECT_FALSE(received[1].headers.contains("Content-Type"));
    EXPECT_EQ(received[3].method, "PUT"); // 307: sent again as it was
    EXPECT_EQ(received[3].body, QByteArray(70000, 'u'));
    EXPECT_EQ(received[4].body, QByteArray(5001, 'd'));
    EXPECT_EQ(received[5].body, QByteArray(5002, 'd'));
    EXPECT_EQ(received[5].headers.value("Content-Length"), "5002");
}

TEST_F(HttpClientTest, RedirectPolicyDecidesWhatIsFollowed)
{
    // A second server on the same host but another port, which is enough to make it another
    // origin.
    FakeHttpServer other;
    other.on("GET", "/there", FakeHttpReply{.body = "other origin"});
    server.on("GET", "/away", redirectTo(other.url("/there").toEncoded()));
    server.on("GET", "/loop", redirectTo("/loop"));
    server.on("GET", "/to-ftp", redirectTo("ftp://127.0.0.1/file"));

    // Sets no policy, so this shows the default: a redirect to another origin is refused before
    // that server is contacted at all.
    auto sameOrigin = request("GET", "/away");
    sameOrigin.headers.set("Authorization", "Bearer secret");
    const auto refused = failureOf(sameOrigin);
    EXPECT_EQ(refused.kind(), Kind::Redirect);
    EXPECT_TRUE(refused.message().contains(QStringLiteral("another origin"))) << refused.what();
    EXPECT_TRUE(other.requests().isEmpty());

    auto any = sameOrigin;
    any.redirects = HttpRedirectPolicy::Any;
    EXPECT_EQ(send(any).body, "other origin");
    ASSERT_EQ(other.requests().size(), 1);
    EXPECT_FALSE(other.requests()[0].headers.contains("Authorization")); // credentials stay with their origin

    auto none = request("GET", "/away");
    none.redirects = HttpRedirectPolicy::None;
    const auto answer = send(none);
    EXPECT_EQ(answer.status, 302);
    EXPECT_EQ(answer.headers.value("Location"), other.url("/there").toEncoded());

    // Earlier sends are still in the server's record, so only the difference counts. With a limit
    // of 3, the first request and three followed redirects make 4; the fourth redirect answer
    // raises the error.
    const qsizetype before = server.requests().size();
    auto loop = request("GET", "/loop");
    loop.maxRedirects = 3;
    const auto capped = failureOf(loop);
    EXPECT_EQ(capped.kind(), Kind::Redirect);
    EXPECT_TRUE(capped.message().contains(QStringLiteral("more than 3 redirects"))) << capped.what();
    EXPECT_EQ(server.requests().size() - before, 4);

    auto toFtp = request("GET", "/to-ftp");
    // The Any policy lifts the rule about origins, not the one about schemes: a redirect to ftp
    // still fails.
    toFtp.redirects = HttpRedirectPolicy::Any;
    EXPECT_EQ(failureOf(toFtp).kind(), Kind::Redirect);
}

// --- files --------------------------------------------------------------------

TEST_F(HttpClientTest, UploadsAFileAsItIsSent)
{
    // The letters repeat every 23 bytes, which does not divide any power-of-two buffer size. A
    // buffer lost, sent twice or out of order would therefore break the pattern and show up in the
    // comparison.
    QByteArray content;
    for (int i = 0; i < 3 * 1024 * 1024; ++i)
        content += char('a' + i % 23);
    const QString path = dir.write("upload.bin", content);
    server.on("PUT", "/dav/upload.bin", FakeHttpReply{.status = 201});
    qint64 sent = 0;
    auto put = request("PUT", "/dav/upload.bin");
    put.body = HttpFileBody{path};
    put.onUploadProgress = [&](qint64 done, qint64 total) {
        EXPECT_EQ(total, content.size());
        sent = done;
    };

    EXPECT_EQ(send(put).status, 201);

    EXPECT_EQ(sent, content.size());
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].headers.value("Content-Length"), QByteArray::number(content.size()));
    // Compared inside EXPECT_TRUE so that a mismatch does not print 3 MiB of data.
    EXPECT_TRUE(server.requests()[0].body == content);

    put.body = HttpFileBody{dir.filePath("missing.bin")};
    const auto error = failureOf(put);
    EXPECT_EQ(error.kind(), Kind::FileIo);
    EXPECT_TRUE(error.message().contains(QStringLiteral("missing.bin"))) << error.what();
    // The count is still 1: the missing file is noticed before a second request reaches the
    // server.
    EXPECT_EQ(server.requests().size(), 1);
}

// The second field of statm is the number of resident pages, turned into bytes with the page size.
// If the file cannot be opened the result is 0, and a difference between two such readings is then
// 0 as well.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

TEST_F(HttpClientTest, DownloadsALargeBodyIntoAFileWithFlatMemory)
{
    constexpr qint64 kChunk = 1024 * 1024;
    constexpr int kChunks = 128;
    const auto chunkAt = [](int i) { return QByteArray(kChunk, char('a' + i % 26)); };
    // The handler makes each chunk just before writing it, because the server shares this process
    // and a body built in full would count against the limit. It uses the test's locals by
    // reference, so the route must not be requested once the test body has ended.
    server.on("GET", "/large", [&](HttpRequest&, HttpResponse& response) -> QCoro::Task<void> {
        response.setContentLength(kChunk * kChunks);
        for (int i = 0; i < kChunks; ++i)
            co_await response.write(chunkAt(i));
        co_await response.end();
    });
    QCryptographicHash expected(QCryptographicHash::Sha256);
    for (int i = 0; i < kChunks; ++i)
        expected.addData(chunkAt(i));
    const qint64 before = residentBytes();
    qint64 peak = before;
    auto get = request("GET", "/large");
    get.responseFile = dir.filePath("large.bin");
    // Memory is sampled at each progress report, during the transfer, since a reading after the
    // end could miss a peak. The growth allowed is 32 MiB for a body of 128 MiB.
    get.onDownloadProgress = [&](qint64, qint64) { peak = std::max(peak, residentBytes()); };

    const auto answer = send(get);

    EXPECT_EQ(answer.status, 200);
    EXPECT_TRUE(answer.body.isEmpty());
    QFile file(get.responseFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.size(), kChunk * kChunks);
    QCryptographicHash actual(QCryptographicHash::Sha256);
    actual.addData(&file);
    EXPECT_EQ(actual.result().toHex(), expected.result().toHex());
    EXPECT_LT(peak - before, 32 * kChunk) << "the body went through memory";
}

TEST_F(HttpClientTest, OnlyASuccessfulBodyReachesTheResponseFile)
{
    // With a response file set, an error answer still goes to memory, so the caller can read the
    // explanation while the old file keeps its content.
    server.on("GET", "/gone", FakeHttpReply{.status = 404, .body = "not here"});
    const QString target = dir.write("kept.txt", "old");
    auto get = request("GET", "/gone");
    get.responseFile = target;

    const auto answer = send(get);

    EXPECT_EQ(answer.status, 404);
    EXPECT_EQ(answer.body, "not here");
    EXPECT_EQ(dir.read("kept.txt"), "old");

    get.responseFile = dir.filePath("no-such-folder/file.txt");
    EXPECT_EQ(failureOf(get).kind(), Kind::FileIo);
    EXPECT_EQ(server.requests().size(), 1); // refused before anything was sent
}

// Takes a body piece by piece on a worker, as a download that decrypts and
// hashes on its way to disk does; notes whether a piece ever came while the
// one before was still being worked on.
class HashingSink : public HttpBodySink {
public:
    void begin(const HttpClientResponse& head) override
    {
        ++begun;
        status = head.status;
        tag = head.headers.value("X-Tag");
    }
    QCoro::Task<void> write(QByteArray piece) override
    {
        // The exchange sets the flag and returns its old value in one step. An old value of true
        // means the previous write has not yet reached its end, so the client did not wait for it.
        if (busy.exchange(true))
            overlapped = true;
        // Depends on the four bytes arriving as one piece. It throws with busy still set, so a
        // further write to the same sink would count as overlapping.
        if (piece == "fail")
            throw std::runtime_error("the disk is gone");
        // The worker holds its own copy of the piece. The hash and the size have no lock and rely
        // on the client awaiting each write before it starts the next.
        auto working = QtConcurrent::run([this, piece] {
            hash.addData(piece);
            size += piece.size();
        });
        co_await working;
        busy = false;
    }

    int begun = 0;
    int status = 0;
    QByteArray tag;
    QCryptographicHash hash{QCryptographicHash::Sha256};
    qint64 size = 0;
    std::atomic<bool> busy = false;
    bool overlapped = false;
};

// A body sink is fed the same over the manager and, for a client set to take
// such answers directly, over a connection of its own.
class HttpClientSinkTest : public HttpClientTest, public ::testing::WithParamInterface<bool> {
protected:
    // The fixture's client already exists when this body runs, so each sink test gets its path
    // chosen before it sends anything.
    HttpClientSinkTest() { client.setDirectAnswers(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(BothPaths, HttpClientSinkTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Direct" : "Managed"; });

TEST_P(HttpClientSinkTest, ABodySinkTakesALargeBodyPieceByPieceWithFlatMemory)
{
    constexpr qint64 kChunk = 1024 * 1024;
    constexpr int kChunks = 96;
    const auto chunkAt = [](int i) { return QByteArray(kChunk, char('a' + i % 26)); };
    server.on("GET", "/large", [&](HttpRequest&, HttpResponse& response) -> QCoro::Task<void> {
        response.setHeader("X-Tag", "seen");
        response.setContentLength(kChunk * kChunks);
        for (int i = 0; i < kChunks; ++i)
            co_await response.write(chunkAt(i));
        co_await response.end();
    });
    QCryptographicHash expected(QCryptographicHash::Sha256);
    for (int i = 0; i < kChunks; ++i)
        expected.addData(chunkAt(i));
    // Shared ownership lets the request carry the sink into the client while the test keeps it to
    // read the totals afterwards.
    auto sink = std::make_shared<HashingSink>();
    const qint64 before = residentBytes();
    qint64 peak = before;
    auto get = request("GET", "/large");
    get.bodySink = sink;
    // Set together with the sink to pin which one wins: the sink takes the body and this file must
    // never be created.
    get.responseFile = dir.filePath("unused.bin");
    get.onDownloadProgress = [&](qint64, qint64) { peak = std::max(peak, residentBytes()); };

    const auto answer = send(get);

    EXPECT_EQ(answer.status, 200);
    EXPECT_TRUE(answer.body.isEmpty());
    EXPECT_EQ(sink->begun, 1);
    EXPECT_EQ(sink->status, 200);
    EXPECT_EQ(sink->tag, "seen");
    EXPECT_EQ(sink->size, kChunk * kChunks);
    EXPECT_EQ(sink->hash.result().toHex(), expected.result().toHex());
    EXPECT_FALSE(sink->overlapped) << "a piece came before the sink was done with the last";
    EXPECT_FALSE(QFile::exists(get.responseFile));
    EXPECT_LT(peak - before, 32 * kChunk) << "the body piled up in memory";
}

TEST_P(HttpClientSinkTest, ABodySinkSeesOnlyASuccessAndItsFailureIsRethrown)
{
    server.on("GET", "/gone", FakeHttpReply{.status = 404, .body = "not here"});
    server.on("GET", "/fail", FakeHttpReply{.body = "fail"});
    server.on("GET", "/empty", FakeHttpReply{.status = 204});
    auto sink = std::make_shared<HashingSink>();
    // The two requests that must leave the sink alone come first, while its count is still 0: a
    // 404, whose body goes to memory, and a 204, which succeeds but has no body to hand over.
    auto get = request("GET", "/gone");
    get.bodySink = sink;
    EXPECT_EQ(send(get).body, "not here");
    get.url = server.url("/empty");
    EXPECT_EQ(send(get).status, 204);
    EXPECT_EQ(sink->begun, 0);

    get.url = server.url("/fail");
    // The sink's own exception has to leave send unchanged, so the client's error type is caught
    // first and reported as a failure; only the plain runtime_error with the sink's text passes.
    try {
        send(get);
        ADD_FAILURE() << "the request succeeded";
    } catch (const HttpClientError& error) {
        ADD_FAILURE() << "the sink's failure became " << error.what();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "the disk is gone");
    }
}

// --- the fake server's own script ---------------------------------------------

TEST_F(HttpClientTest, ScriptedRepliesComeInTurnAndTheLastRepeats)
{
    // Two replies on one route are played in order: 503, then 200, and the 200 again for the third
    // request. The path with no route gets a 404 and is recorded too, which makes four requests.
    server.on("GET", "/flaky", FakeHttpReply{.status = 503});
    server.on("GET", "/flaky", FakeHttpReply{.status = 200, .body = "up"});
    EXPECT_EQ(send(request("GET", "/flaky")).status, 503);
    EXPECT_EQ(send(request("GET", "/flaky")).body, "up");
    EXPECT_EQ(send(request("GET", "/flaky")).body, "up");
    EXPECT_EQ(send(request("GET", "/unrouted")).status, 404);
    EXPECT_EQ(server.requests().size(), 4);
}

} // namespace
} // namespace orbvane
