/*
 * Drives an HTTP/1.1 server over real loopback sockets: raw request bytes go in, and the tests
 * check the answers, the closing of connections and the effect of the limits. The server and its
 * coroutine handlers advance when the event loop of the test's thread turns. Tests with a blocking
 * QTcpSocket hand it to runBlockingClient, while those on plain descriptors turn the loop
 * themselves with processEvents. Most tests share the echo handler, whose answer repeats what the
 * server parsed, so one body comparison checks method, path, body and query together. Limits are
 * set before listen(), so a fixture that already listens is closed first and its port is read
 * again afterwards.
 */
#include "core/http/http_connection.h"
#include "core/http/http_errors.h"
#include "core/http/http_request_body.h"
#include "core/http/http_server.h"
#include "tests/support/raw_http_client.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <atomic>
#include <memory>
#include <vector>

#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::readRawResponse;
using test::runBlockingClient;

// Answers "<METHOD> <path> <body>" and the query value "q"; "/slow" reads
// its body only after a first answer byte went out; "/ignore" never reads.
QCoro::Task<void> echo(HttpRequest& request, HttpResponse& response)
{
    // Answers without touching request.body(), which leaves the server to deal with the unread
    // bytes. The drain, idle and Expect tests depend on this path.
    if (request.path() == "/ignore") {
        co_await response.send(403);
        co_return;
    }
    // The argument caps the body at 64 MiB. Awaiting the whole body here is also what makes the
    // server send "100 Continue" to a client that asked for it.
    const auto body = co_await request.body().readAll(64 * 1024 * 1024);
    response.setHeader("Content-Type", "text/plain");
    // No length is set before the first write(), so the answer has to go out in chunked coding.
    // The other path passes its whole body to end() and gets a Content-Length.
    if (request.path() == "/chunked") {
        co_await response.write(request.method + ' ');
        co_await response.write(body);
        co_await response.end();
        co_return;
    }
    // The separators stay even when a part is empty: "GET /a" without body or query gives "GET /a
    // " with two trailing spaces, which is why expected bodies in the tests end that way.
    co_await response.end(request.method + ' ' + request.path() + ' ' + body + ' ' + request.queryValue("q").toUtf8());
}

// Gives each test its own listening server with the echo handler. Since googletest builds a new
// fixture per test, limits changed in one test do not reach the next.
class HttpServerTest : public ::testing::Test {
protected:
    // Port 0 lets the system pick a free port, so tests must ask server.port() for it.
    void SetUp() override { ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0)); }
    HttpServer server{echo};
};

TEST_F(HttpServerTest, AnswersPipelinedRequestsInOrder)
{
    runBlockingClient(server.port(), [](QTcpSocket& socket) {
        // All four requests go out before an answer is read, so the server has to find where each
        // one ends by itself: "xyz" is taken by its Content-Length of 3 and HEAD follows directly.
        socket.write("GET /a?q=%C3%A9 HTTP/1.1\r\nHost: x\r\n\r\n"
                     "PUT /b HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nxyz"
                     "HEAD /c HTTP/1.1\r\nHost: x\r\n\r\n"
                     "GET /d HTTP/1.1\r\nHost: x\r\n\r\n");
        const auto a = readRawResponse(socket);
        // The query value arrives percent-encoded as %C3%A9 and comes back as the two UTF-8 bytes
        // c3 a9, after the space that follows the empty body.
        EXPECT_EQ(a.body, QByteArray("GET /a  ") + "\xc3\xa9");
        EXPECT_EQ(readRawResponse(socket).body, "PUT /b xyz ");
        const auto head = readRawResponse(socket, true);
        // A HEAD answer has no body but still tells the length of the one it leaves out: "HEAD /c
        // " is 4 + 1 + 2 + 2 = 9 bytes. Had the server sent those bytes too, the next answer would
        // not parse.
        EXPECT_EQ(head.header("Content-Length"), "9");
        EXPECT_EQ(readRawResponse(socket).body, "GET /d  ");
    });
}

TEST_F(HttpServerTest, ReadsChunkedBodiesAndAnswersChunked)
{
    runBlockingClient(server.port(), [](QTcpSocket& socket) {
        // Chunk sizes are hexadecimal, so "10" announces the 16 bytes that follow. With the 3 of
        // "abc" the handler gets 19 bytes and no chunk framing.
        socket.write("POST /chunked HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                     "3\r\nabc\r\n10\r\n0123456789abcdef\r\n0\r\n\r\n");
        const auto answer = readRawResponse(socket);
        EXPECT_EQ(answer.header("Transfer-Encoding"), "chunked");
        EXPECT_EQ(answer.body, "POST abc0123456789abcdef");
    });
}

TEST_F(HttpServerTest, ExpectContinueSendsInterimAnswerWhenBodyIsRead)
{
    runBlockingClient(server.port(), [](QTcpSocket& socket) {
        socket.write("PUT /e HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\n");
        ASSERT_TRUE(socket.waitForReadyRead(5000));
        QByteArray interim;
        // Reading one byte at a time stops exactly behind the blank line, so nothing of the final
        // answer can be swallowed with the interim one. The wait is tried only when nothing is
        // buffered.
        while (!interim.endsWith("\r\n\r\n") && (socket.bytesAvailable() > 0 || socket.waitForReadyRead(5000)))
            interim += socket.read(1);
        EXPECT_EQ(interim, "HTTP/1.1 100 Continue\r\n\r\n");
        // Sent only after the interim answer was seen. The handler has been suspended in readAll()
        // until now, which shows that reading the body, not finishing it, triggers the 100.
        socket.write("data");
        EXPECT_EQ(readRawResponse(socket).body, "PUT /e data ");
    });
}

TEST_F(HttpServerTest, ExpectContinueUnreadBodyClosesAfterFinalAnswer)
{
    runBlockingClient(server.port(), [](QTcpSocket& socket) {
        socket.write("PUT /ignore HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\n");
        // The first answer on the wire must already be the 403: the handler never asks for the
        // body, so no 100 goes out before it.
        const auto answer = readRawResponse(socket);
        EXPECT_EQ(answer.status, 403);
        // The client may send its 4 bytes or skip them once it has a final answer, so the server
        // could not tell whether the next bytes are body or a new request. Closing avoids that
        // ambiguity.
        EXPECT_EQ(answer.header("Connection"), "close");
    });
}

TEST_F(HttpServerTest, UnreadBodyIsDrainedAndConnectionKept)
{
    runBlockingClient(server.port(), [](QTcpSocket& socket) {
        // 300 KiB, or 307200 bytes, have to be thrown away before the next request line can be
        // read. Without an Expect header the client sends the body regardless, so its end is known
        // and the connection can go on.
        const QByteArray body(300 * 1024, 'z');
        socket.write("PUT /ignore HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(body.size()) +
                     "\r\n\r\n" + body + "GET /after HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_EQ(readRawResponse(socket).status, 403);
        EXPECT_EQ(readRawResponse(socket).body, "GET /after  ");
    });
}

TEST_F(HttpServerTest, UpgradeOffersAreAnsweredInHttp11AndTheConnectionGoesOn)
{
    // "curl --http2" on a plain address asks for h2c, takes the HTTP/1.1
    // answer, and sends its next request on the same connection.
    runBlockingClient(server.port(), [](QTcpSocket& socket) {
        socket.write("GET /a HTTP/1.1\r\nHost: x\r\nConnection: Upgrade, HTTP2-Settings\r\nUpgrade: h2c\r\n"
                     "HTTP2-Settings: AAMAAABkAARAAAAAAAIAAAAA\r\n\r\n"
                     "GET /b HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_EQ(readRawResponse(socket).body, "GET /a  ");
        EXPECT_EQ(readRawResponse(socket).body, "GET /b  ");
    });
}

TEST_F(HttpServerTest, MethodTokensTheParserDoesNotKnowReachTheHandler)
{
    runBlockingClient(server.port(), [](QTcpSocket& socket) {
        // The requests cover names that extend a known method (GETX), differ from it only in case
        // (get), contain a hyphen or use the punctuation HTTP allows in a token. QUERY also comes
        // after an empty line, which must be skipped, and two requests carry bodies to show that
        // framing still works for unknown methods.
        socket.write("FOO /a HTTP/1.1\r\nHost: x\r\n\r\n"
                     "\r\nQUERY /b HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nxyz"
                     "get /c HTTP/1.1\r\nHost: x\r\n\r\n"
                     "GETX /d HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n"
                     "M-SEARCH /e HTTP/1.1\r\nHost: x\r\n\r\n"
                     "X!#$%&'*+-.^_`|~9 /f HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_EQ(readRawResponse(socket).body, "FOO /a  ");
        EXPECT_EQ(readRawResponse(socket).body, "QUERY /b xyz ");
        EXPECT_EQ(readRawResponse(socket).body, "get /c  ");
        EXPECT_EQ(readRawResponse(socket).body, "GETX /d ok ");
        EXPECT_EQ(readRawResponse(socket).body, "M-SEARCH /e  ");
        EXPECT_EQ(readRawResponse(socket).body, "X!#$%&'*+-.^_`|~9 /f  ");
    });
}

TEST_F(HttpServerTest, MethodTokenSplitAcrossReadsIsTakenWhole)
{
    runBlockingClient(server.port(), [](QTcpSocket& socket) {
        // Cuts the request inside its method: the pieces after the blank line join to "PROPFINDX".
        // A server that decided on "PROP", or on "PROPFIND" before seeing the X, would report the
        // wrong method.
        for (const QByteArray part : {"\r\n", "PROP", "FINDX", " /a HTTP/1.1\r\nHost: x\r\n\r\n"}) {
            socket.write(part);
            socket.waitForBytesWritten(5000);
            // The pause gives the server time to read each piece separately; without it the pieces
            // could merge in the kernel and the split would not be tested.
            QThread::msleep(30);
        }
        EXPECT_EQ(readRawResponse(socket).body, "PROPFINDX /a  ");
    });
}

TEST_F(HttpServerTest, ConnectIsAnsweredThenTheConnectionCloses)
{
    runBlockingClient(server.port(), [](QTcpSocket& socket) {
        // In HTTP, bytes behind an accepted CONNECT belong to a tunnel, not to a next request. The
        // connection therefore has to end here, even though a well-formed GET is already waiting.
        socket.write("CONNECT example.org:443 HTTP/1.1\r\nHost: example.org:443\r\n\r\n"
                     "GET /b HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_EQ(readRawResponse(socket).status, 200);
        EXPECT_TRUE(socket.waitForDisconnected(5000));
    });
}

TEST_F(HttpServerTest, PeerStallingInAnUnreadBodyIsDroppedWhenIdle)
{
    // SetUp() already listens with the default limits, so the server is closed, given its limits
    // and opened again. Listening on port 0 again may yield another port, hence server.port() is
    // read after this.
    server.close();
    HttpLimits limits;
    limits.idleTimeoutMs = 200;
    server.setLimits(limits);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    runBlockingClient(server.port(), [](QTcpSocket& socket) {
        // Announces 1000 bytes and sends 10, so the server, after answering, still waits for 990
        // that never come. The idle limit of 200 ms has to end that wait.
        socket.write("PUT /ignore HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\nonly ten b");
        EXPECT_EQ(readRawResponse(socket, true).status, 403);
        EXPECT_TRUE(socket.waitForDisconnected(5000));
    });
}

TEST_F(HttpServerTest, ConnectionsPastTheCapAreAnswered503AndClosed)
{
    server.close();
    HttpLimits limits;
    limits.maxConnections = 2;
    server.setLimits(limits);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const quint16 port = server.port();
    const QByteArray request = "GET /a HTTP/1.1\r\nHost: x\r\n\r\n";
    // The sockets live inside this one callback so that the places they take stay taken: first and
    // second fill the cap of 2, and every later connection is judged against that.
    runBlockingClient(port, [&](QTcpSocket& first) {
        first.write(request);
        EXPECT_EQ(readRawResponse(first).status, 200);
        QTcpSocket second;
        second.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(second.waitForConnected(5000));
        second.write(request);
        EXPECT_EQ(readRawResponse(second).status, 200);

        // Both stay open (keep-alive): the third is one too many.
        QTcpSocket third;
        third.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(third.waitForConnected(5000));
        third.write(request);
        const auto refused = readRawResponse(third);
        EXPECT_EQ(refused.status, 503);
        EXPECT_EQ(refused.header("Connection"), "close");
        EXPECT_EQ(refused.header("Retry-After"), "1");
        EXPECT_FALSE(refused.body.isEmpty());
        // The close may already have been noticed while the answer was read. waitForDisconnected()
        // returns false on a socket that is already unconnected, so the state is checked first.
        EXPECT_TRUE(third.state() == QAbstractSocket::UnconnectedState || third.waitForDisconnected(5000));

        // A client that sends nothing is closed as well, not left hanging.
        QTcpSocket silent;
        silent.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(silent.waitForConnected(5000));
        EXPECT_EQ(readRawResponse(silent).status, 503);
        EXPECT_TRUE(silent.state() == QAbstractSocket::UnconnectedState || silent.waitForDisconnected(5000));

        // Once one leaves, a newcomer is served again.
        second.disconnectFromHost();
        int status = 0;
        // The server learns of the departure of second at a moment the client cannot observe, so
        // newcomers may still get 503 for a while. Up to 100 tries with 20 ms between them allow
        // about two seconds; each try uses a new socket because a refused one is closed.
        for (int attempt = 0; attempt < 100 && status != 200; ++attempt) {
            QTcpSocket next;
            next.connectToHost(QHostAddress::LocalHost, port);
            ASSERT_TRUE(next.waitForConnected(5000));
            next.write(request);
            status = readRawResponse(next).status;
            if (status != 200)
                QThread::msleep(20);
        }
        EXPECT_EQ(status, 200);
        // The oldest connection must have survived the refusals around it and still accept a
        // further request.
        first.write(request);
        EXPECT_EQ(readRawResponse(first).status, 200);
    });
}

TEST_F(HttpServerTest, HeadTricklingInIsCutOffAtItsDeadline)
{
    // Every byte comes well within the idle limit; only the deadline of the
    // whole head ends the wait.
    server.close();
    HttpLimits limits;
    limits.headTimeoutMs = 300;
    server.setLimits(limits);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    runBlockingClient(server.port(), [](QTcpSocket& socket) {
        socket.write("GET /a HTTP/1.1\r\nHost: x\r\n");
        int sent = 0;
        // Stops as soon as the server answers or closes. A round waits at most 50 ms for that, so
        // with a head deadline of 300 ms the loop should end after a handful of rounds; reaching
        // 200 would mean that the trickle kept the connection alive.
        for (; sent < 200 && socket.state() == QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0;
             ++sent) {
            socket.write("X-Slow: y\r\n");
            socket.waitForBytesWritten(1000);
            socket.waitForReadyRead(50);
        }
        EXPECT_LT(sent, 200);
        const auto answer = readRawResponse(socket);
        EXPECT_EQ(answer.status, 408);
        EXPECT_EQ(answer.header("Connection"), "close");
    });
}

TEST_F(HttpServerTest, SilentNewConnectionIsClosedAtTheHeadDeadlineButAnIdleKeptOneIsNot)
{
    server.close();
    HttpLimits limits;
    limits.headTimeoutMs = 200;
    server.setLimits(limits);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const quint16 port = server.port();
    runBlockingClient(port, [&](QTcpSocket& kept) {
        kept.write("GET /a HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_EQ(readRawResponse(kept).status, 200);
        QTcpSocket silent;
        silent.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(silent.waitForConnected(5000));
        // This peer sent no byte at all, so it is closed without an answer, unlike the partly sent
        // head above, which gets a 408. The empty read below checks that.
        EXPECT_TRUE(silent.waitForDisconnected(5000));
        EXPECT_EQ(silent.readAll(), QByteArray());
        // Well past the head deadline, the connection that was served waits
        // for its next request under the idle limit alone.
        EXPECT_EQ(kept.state(), QAbstractSocket::ConnectedState);
        kept.write("GET /b HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_EQ(readRawResponse(kept).body, "GET /b  ");
    });
}

TEST_F(HttpServerTest, SlowHeadsAtTheCapGiveWayToANewClient)
{
    server.close();
    HttpLimits limits;
    limits.maxConnections = 4;
    server.setLimits(limits);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const quint16 port = server.port();
    runBlockingClient(port, [&](QTcpSocket& busy) {
        // One client is being served (its body still to come): it keeps its
        // place whatever the others do.
        busy.write("PUT /a HTTP/1.1\r\nHost: x\r\nContent-Length: 6\r\nExpect: 100-continue\r\n\r\n");
        ASSERT_TRUE(busy.waitForReadyRead(5000));
        QByteArray interim;
        while (!interim.endsWith("\r\n\r\n") && (busy.bytesAvailable() > 0 || busy.waitForReadyRead(5000)))
            interim += busy.read(1);
        // The interim answer proves that the handler is already awaiting the body. From here on
        // this connection counts as being served and not as one still sending its head, which is
        // the difference the test is about.
        ASSERT_EQ(interim, "HTTP/1.1 100 Continue\r\n\r\n");
        std::vector<std::unique_ptr<QTcpSocket>> slow;
        // Opens 12 connections against a cap of 4, of which busy holds one. Even numbers send half
        // a head and odd ones send nothing, so both kinds of waiting connection have to give way.
        for (int i = 0; i < 3 * limits.maxConnections; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QHostAddress::LocalHost, port);
            ASSERT_TRUE(socket->waitForConnected(5000));
            if (i % 2 == 0)
                socket->write("GET /slow HTTP/1.1\r\nHo");
            socket->waitForBytesWritten(1000);
            slow.push_back(std::move(socket));
        }
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(client.waitForConnected(5000));
        // A complete request from a latecomer must be answered with 200, not 503, although the
        // slow peers came first and none of them left by itself.
        client.write("GET /b HTTP/1.1\r\nHost: x\r\n\r\n");
        const auto answer = readRawResponse(client);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body, "GET /b  ");
        // These are the 6 bytes announced at the start. The full echo shows that busy was not
        // evicted to make room while its body was outstanding.
        busy.write("firstX");
        EXPECT_EQ(readRawResponse(busy).body, "PUT /a firstX ");
    });
}

TEST_F(HttpServerTest, SlowSenderOfALargeBodyIsReadAsItSends)
{
    // Each piece is far below what a fast upload lets wait in the kernel,
    // and the pauses add up to more than the idle limit: the server must
    // still see the pieces as they come.
    server.close();
    HttpLimits limits;
    limits.idleTimeoutMs = 300;
    server.setLimits(limits);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const QByteArray piece(16 * 1024, 's');
    const int pieces = 12;
    runBlockingClient(server.port(), [&](QTcpSocket& socket) {
        // Announces 12 pieces of 16 KiB, 196608 bytes. The pauses of 80 ms add up to 960 ms, over
        // three times the idle limit of 300 ms, yet no single pause comes near it: the upload
        // survives only if arriving data restarts the idle clock.
        socket.write("PUT /slow HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(piece.size() * pieces) +
                     "\r\n\r\n");
        for (int i = 0; i < pieces; ++i) {
            socket.write(piece);
            socket.waitForBytesWritten(1000);
            QThread::msleep(80);
        }
        const auto answer = readRawResponse(socket);
        EXPECT_EQ(answer.status, 200);
        // The echo wraps the body in "PUT /slow " and a final space, 11 bytes in all, so the
        // expected size is 196608 + 11 = 196619.
        EXPECT_EQ(answer.body.size(), QByteArray("PUT /slow  ").size() + piece.size() * pieces);
    });
}

// A client connection made with plain POSIX calls, so that it needs no
// descriptor once the test has run the process out of them.
int connectPlain(quint16 port)
{
    // Yields a connected, blocking descriptor that the caller must close, or -1 when either step
    // fails. A descriptor whose connect failed is closed here, so nothing leaks.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TEST_F(HttpServerTest, KeepsAcceptingAfterRunningOutOfDescriptors)
{
    // Both connects succeed although the loop is not turning: the kernel completes the handshake
    // and queues the connection until the server accepts it. That is how the server comes to have
    // clients waiting when descriptors run out.
    const int early = connectPlain(server.port());
    const int late = connectPlain(server.port());
    ASSERT_GE(early, 0);
    ASSERT_GE(late, 0);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // With the limit at the lowest free descriptor, accepting fails (EMFILE).
    const int lowestFree = ::dup(0);
    ::close(lowestFree);
    // The soft limit is one above the highest descriptor number allowed. If 12 is the lowest free
    // number, a limit of 12 leaves the open ones from 0 to 11 usable but refuses any new one.
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    QDeadlineTimer starved(300);
    // Turns the loop so that the server tries to accept the queued clients and fails. No assertion
    // may stand between lowering and restoring the limit: an early return would leave the whole
    // test process without descriptors.
    while (!starved.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

    const QByteArray request = "GET /after HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    QByteArray answer;
    // "Connection: close" makes the server end each connection after its answer. The read loop
    // below counts on that, since it takes a recv() of 0 as the sign that a client is done.
    for (const int fd : {early, late}) {
        ASSERT_EQ(::write(fd, request.constData(), static_cast<size_t>(request.size())), request.size());
        ::shutdown(fd, SHUT_WR);
    }
    // Served on this thread's loop, so the answers are read without blocking.
    QDeadlineTimer deadline(5000);
    int open = 2;
    int fds[] = {early, late};
    while (open > 0 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Iterates by reference because -1 marks a finished descriptor, which keeps it from being
        // read or closed twice. A negative recv() result matches neither branch and is tried again
        // in the next round, as nothing may have arrived yet.
        for (int& fd : fds) {
            if (fd < 0)
                continue;
            char buffer[4096];
            const auto got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0) {
                answer.append(buffer, got);
            } else if (got == 0) {
                ::close(fd);
                fd = -1;
                --open;
            }
        }
    }
    // Closes whatever the deadline left open; finished entries are already -1.
    for (const int fd : fds)
        if (fd >= 0)
            ::close(fd);
    EXPECT_EQ(answer.count("GET /after"), 2);
}

// Kept at namespace scope because a Qt message handler is a plain function and cannot capture
// state. It is atomic since messages may come from different threads.
std::atomic<int> failedAccepts = 0;

// Counts failures through the server's log output, so both the category and the start of the
// message text must match what the server logs. Other messages are dropped without being printed.
// The category pointer can be null and is tested before use.
void countFailedAccepts(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (context.category && QByteArray(context.category) == "orbvane.http" &&
        message.startsWith(QLatin1String("accepting a connection failed")))
        ++failedAccepts;
}

// Out of descriptors for a while, with a client waiting in the queue: each
// accept that cannot succeed is tried again only after a pause (a spinning
// loop made thousands of attempts a second at full CPU), and the client is
// served once descriptors are back. Runs in a child process, whose low
// descriptor limit no other test shares.
void starveAndRecover()
{
    // Each setup failure leaves with its own code, so the parent's report tells which step broke:
    // 2 listen, 3 connect, 4 write, 5 an implausible number of retries, 6 no answer after
    // recovery. _Exit skips destructors and exit handlers in the child.
    qInstallMessageHandler(countFailedAccepts);
    HttpServer server(echo);
    if (!server.listen(QHostAddress::LocalHost, 0))
        std::_Exit(2);
    // Connected before the descriptors are used up, because the client side needs one as well. It
    // then waits in the kernel's queue for the server to accept it.
    const int client = connectPlain(server.port());
    if (client < 0)
        std::_Exit(3);
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    // A low soft limit keeps the loop below short: it opens /dev/null until open() fails, which
    // leaves no number free for an accepted connection.
    limit.rlim_cur = 256;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    std::vector<int> taken;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        taken.push_back(fd);
    QElapsedTimer starved;
    starved.start();
    while (starved.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Copied before the descriptors are released, so that the count covers exactly the starved
    // second and not what follows.
    const int failedWhileStarved = failedAccepts;
    for (const int fd : taken)
        ::close(fd);
    const QByteArray request = "GET /back HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    if (::write(client, request.constData(), static_cast<size_t>(request.size())) != request.size())
        std::_Exit(4);
    QByteArray answer;
    QDeadlineTimer deadline(20000);
    while (!answer.contains("GET /back") && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        char buffer[4096];
        const auto got = ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0)
            answer.append(buffer, got);
    }
    std::fprintf(stderr, "failed accepts while starved: %d\n", failedWhileStarved);
    // A retry every 200 ms makes about five in the second; a spinning loop
    // thousands. At least one shows that descriptors really ran out.
    if (failedWhileStarved < 1 || failedWhileStarved > 25)
        std::_Exit(5);
    std::_Exit(answer.contains("GET /back") ? 0 : 6);
}

TEST(HttpServerDescriptors, RunningOutRetriesWithPausesAndRecovers)
{
    // This style runs the binary anew for the child instead of continuing from a bare fork, which
    // matters in a process that may have other threads. The lowered limit and the message handler
    // stay in that child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(starveAndRecover(), testing::ExitedWithCode(0), "");
}

TEST(HttpServerIdle, PeerNotReadingTheLastAnswerIsDroppedWhenIdle)
{
    // The whole answer is one write, which a connection with nothing queued
    // always takes, so the handler is done at once and the connection only
    // waits to close; it is more than the kernel buffers.
    HttpServer server([](HttpRequest&, HttpResponse& response) -> QCoro::Task<void> {
        // 4 MiB are far more than the client's small receive buffer can take, and the client never
        // reads, so a large rest stays unsent.
        co_await response.end(QByteArray(4 * 1024 * 1024, 'x'));
    });
    HttpLimits limits;
    limits.idleTimeoutMs = 200;
    server.setLimits(limits);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // Set before connect() because the receive window scaling is agreed in the handshake;
    // shrinking the buffer later would have less effect.
    const int small = 16 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const QByteArray request = "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(::write(fd, request.constData(), static_cast<size_t>(request.size())), request.size());
    // Waits for the connection to be counted first. Otherwise the wait for zero below would be met
    // at once, before the server had accepted anything.
    QDeadlineTimer accepted(5000);
    while (!accepted.hasExpired() && server.openConnections() == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(server.openConnections(), 1);
    QDeadlineTimer deadline(5000);
    // The client neither reads nor closes, so the count can only fall if the server gives up on
    // it. With an idle limit of 200 ms this should happen long before the 5 seconds are over.
    while (!deadline.hasExpired() && server.openConnections() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(server.openConnections(), 0);
    ::close(fd);
}

TEST(HttpServerUnsent, StalledReadersHoldLittleAndDoNotHoldBackOneThatReads)
{
    HttpLimits limits;
    // Twelve stalled clients at 256 KiB each would hold 3 MiB, three times the total of 1 MiB.
    // Once the total is used up, a connection is meant to get only the 16 KiB share, so that it
    // can still make progress.
    limits.maxUnsentPerConnection = 256 * 1024;
    limits.maxUnsentTotal = 1024 * 1024;
    limits.unsentShareBeyondTotal = 16 * 1024;
    constexpr qint64 kBody = 64 * 1024 * 1024;
    qint64 produced = 0;
    HttpServer server([&](HttpRequest&, HttpResponse& response) -> QCoro::Task<void> {
        response.setContentLength(kBody);
        for (qint64 sent = 0; sent < kBody;) {
            auto asking = response.writeRoom();
            // The handler asks how much it may write before producing it, so data is made at the
            // pace the server allows. Trimming to kBody - sent keeps the sum of the pieces equal
            // to the announced Content-Length.
            const qint64 piece = std::min(co_await asking, kBody - sent);
            co_await response.write(QByteArray(piece, 'd'));
            sent += piece;
            produced += piece;
        }
        co_await response.end();
    });
    server.setLimits(limits);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));

    // Far more clients than the total allows each a full share; none reads.
    constexpr int kStalled = 12;
    std::vector<int> stalled;
    for (int i = 0; i < kStalled; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        const int small = 16 * 1024;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(server.port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        const QByteArray request = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
        ASSERT_EQ(::write(fd, request.constData(), static_cast<size_t>(request.size())), request.size());
        stalled.push_back(fd);
    }
    // Until the kernel's buffers are full and nothing moves any more.
    const qint64 bound = limits.maxUnsentTotal + kStalled * (limits.unsentShareBeyondTotal + 1024);
    qint64 peak = 0;
    // Ends after 30 rounds in a row without new output. Requiring produced > 0 keeps the quiet
    // time before the first write from counting as stalled, and 3000 rounds bound the loop if
    // output never settles.
    for (int still = 0, round = 0; still < 30 && round < 3000; ++round) {
        const qint64 before = produced;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        peak = std::max(peak, server.unsentBytes());
        still = produced == before && produced > 0 ? still + 1 : 0;
    }
    EXPECT_LE(peak, bound);
    // produced also includes what the kernel took, so its bound is looser: 192 MiB against the 768
    // MiB that twelve complete answers would need.
    EXPECT_LT(produced, kStalled * qint64(16) * 1024 * 1024);

    runBlockingClient(server.port(), [&](QTcpSocket& socket) {
        socket.write("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
        // The stalled clients are still connected and hold their share, yet a client that reads
        // must receive the full 64 MiB.
        EXPECT_EQ(readRawResponse(socket).body.size(), kBody);
    });
    EXPECT_LE(server.unsentBytes(), bound);
    for (const int fd : stalled)
        ::close(fd);
}

TEST_F(HttpServerTest, MalformedHeadsGetClearAnswers)
{
    QByteArray manyHeaders = "GET / HTTP/1.1\r\n";
    // 150 short fields stay small in bytes, so this request can only trip a limit on the number of
    // headers, whereas "huge header" trips the one on size.
    for (int i = 0; i < 150; ++i)
        manyHeaders += "X-H" + QByteArray::number(i) + ": v\r\n";
    const struct {
        const char* name;
        QByteArray request;
        int status;
    } cases[] = {
        {"garbage", "HELLO\r\n\r\n", 400},
        {"method with a character outside tokens", "GE(T / HTTP/1.1\r\n\r\n", 400},
        {"method followed by a tab", "FOO\t/ HTTP/1.1\r\n\r\n", 400},
        {"unknown method with a bad version", "FOO / HTTP/9.x\r\n\r\n", 400},
        {"line starting with a space", " GET / HTTP/1.1\r\n\r\n", 400},
        {"endless method", QByteArray(70 * 1024, 'A'), 400},
        {"bad version", "GET / HTTP/9.x\r\n\r\n", 400},
        {"header line without colon", "GET / HTTP/1.1\r\nNoColon\r\n\r\n", 400},
        {"bad content length", "PUT / HTTP/1.1\r\nContent-Length: abc\r\n\r\n", 400},
        {"huge header", "GET / HTTP/1.1\r\nX-Big: " + QByteArray(70 * 1024, 'a') + "\r\n\r\n", 431},
        {"too many headers", manyHeaders + "\r\n", 431},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new connection per case, since the server is expected to close after each of these
        // answers: behind a head it cannot parse, it has no known place to start the next request.
        runBlockingClient(server.port(), [&](QTcpSocket& socket) {
            socket.write(c.request);
            const auto answer = readRawResponse(socket);
            EXPECT_EQ(answer.status, c.status) << c.name;
            EXPECT_EQ(answer.header("Connection"), "close");
        });
    }
}

TEST_F(HttpServerTest, HostAndVersionMustBeUnambiguous)
{
    // Duplicate Host fields are refused even when the values agree and the names differ in case,
    // and in HTTP/1.0 as well. A missing Host is an error in HTTP/1.1 alone, and an empty one
    // counts as present.
    const struct {
        const char* name;
        QByteArray request;
        int status;
    } cases[] = {
        {"HTTP/1.1 without Host", "GET /a HTTP/1.1\r\n\r\n", 400},
        {"two Host fields", "GET /a HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n", 400},
        {"two Host fields in HTTP/1.0", "GET /a HTTP/1.0\r\nHost: x\r\nhost: x\r\n\r\n", 400},
        {"HTTP/2.0", "GET /a HTTP/2.0\r\nHost: x\r\n\r\n", 400},
        {"HTTP/1.2", "GET /a HTTP/1.2\r\nHost: x\r\n\r\n", 400},
        {"HTTP/0.9", "GET /a HTTP/0.9\r\nHost: x\r\n\r\n", 400},
        {"HTTP/1.0 without Host", "GET /a HTTP/1.0\r\n\r\n", 200},
        {"HTTP/1.1 with an empty Host", "GET /a HTTP/1.1\r\nHost:\r\nConnection: close\r\n\r\n", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runBlockingClient(server.port(), [&](QTcpSocket& socket) {
            socket.write(c.request);
            const auto answer = readRawResponse(socket);
            EXPECT_EQ(answer.status, c.status);
            if (c.status == 200)
                EXPECT_EQ(answer.body, "GET /a  ");
            else
                EXPECT_EQ(answer.header("Connection"), "close");
        });
    }
}

TEST_F(HttpServerTest, FragmentIsNeitherPathNorQuery)
{
    runBlockingClient(server.port(), [](QTcpSocket& socket) {
        // In the first target the question mark stands behind the "#" and so belongs to the
        // fragment: q stays empty. In the second the query ends at the "#", leaving 2. The third
        // shows the same cut on an absolute URL, whose path is /e.
        socket.write("GET /a#b?q=1 HTTP/1.1\r\nHost: x\r\n\r\n"
                     "GET /c?q=2#d HTTP/1.1\r\nHost: x\r\n\r\n"
                     "GET http://x/e#f HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_EQ(readRawResponse(socket).body, "GET /a  ");
        EXPECT_EQ(readRawResponse(socket).body, "GET /c  2");
        EXPECT_EQ(readRawResponse(socket).body, "GET /e  ");
    });
}

TEST_F(HttpServerTest, BrokenChunkedBodyAnswers400)
{
    runBlockingClient(server.port(), [](QTcpSocket& socket) {
        // "zz" is no hexadecimal chunk size. The head was valid, so the error shows up only while
        // the handler awaits the body, and the client must still get a 400.
        socket.write("PUT /x HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n");
        EXPECT_EQ(readRawResponse(socket).status, 400);
    });
}

TEST_F(HttpServerTest, ClosingTheServerDropsOpenConnections)
{
    runBlockingClient(server.port(), [&](QTcpSocket& socket) {
        socket.write("GET /a HTTP/1.1\r\nHost: x\r\n\r\n");
        // Waiting for the answer makes sure that the connection is accepted and idle before the
        // server closes; the result itself is not needed.
        readRawResponse(socket);
        // Queued so that close() runs in the server's own thread; this callback belongs to the
        // client side and must not call into the server directly.
        QMetaObject::invokeMethod(
            &server, [&] { server.close(); }, Qt::QueuedConnection);
        EXPECT_TRUE(socket.waitForDisconnected(5000));
    });
}

// A request whose client left while it was served, after which another
// client came (the server then counts open connections only): its
// connection still outlives the server, so the handler ends on a live
// connection that tells it the client is gone, never on a freed one.
TEST(HttpServerLifetime, AHandlerWhoseClientLeftOutlivesTheServer)
{
    // Flags shared by the test and the suspended handler. Shared ownership keeps them valid for
    // the handler even after the server, and the lambda stored in it, are destroyed.
    struct Held {
        bool started = false;
        bool released = false;
        bool sawClientGone = false;
        bool ended = false;
    };
    auto held = std::make_shared<Held>();
    auto server =
        std::make_unique<HttpServer>([held](HttpRequest& request, HttpResponse& response) -> QCoro::Task<void> {
            // The lambda goes with whoever holds the handler: the frame keeps
            // its own share of the state.
            const std::shared_ptr<Held> state = held;
            if (request.path() != "/held") {
                co_await response.send(204);
                co_return;
            }
            state->started = true;
            // Keeps the handler suspended, polling every 5 ms, until the test lets it go. This is
            // what makes it possible to destroy the server in the middle of a request.
            while (!state->released) {
                auto waiting = QCoro::sleepFor(std::chrono::milliseconds(5));
                co_await std::move(waiting);
            }
            try {
                // The client is long gone when this runs, so send() is expected to throw. If it
                // did not, sawClientGone would stay false while ended still became true, which
                // tells the two outcomes apart.
                co_await response.send(200, "late");
            } catch (const HttpConnectionClosed&) {
                state->sawClientGone = true;
            }
            state->ended = true;
        });
    ASSERT_TRUE(server->listen(QHostAddress::LocalHost, 0));
    const quint16 port = server->port();
    runBlockingClient(port, [&](QTcpSocket& socket) {
        socket.write("GET /held HTTP/1.1\r\nHost: x\r\n\r\n");
        ASSERT_TRUE(socket.waitForBytesWritten(5000));
        QDeadlineTimer deadline(5000);
        // The client must not leave before the handler has started, or there would be no running
        // handler to outlive the server.
        while (!held->started && !deadline.hasExpired())
            QThread::msleep(5);
    });
    const QList<HttpConnection*> connections = server->findChildren<HttpConnection*>();
    ASSERT_EQ(connections.size(), 1);
    // A QPointer becomes null when its object is deleted, so the test can watch the connection's
    // lifetime without owning it. It has to be fetched now, while the connection can still be
    // found as a child of the server.
    const QPointer<HttpConnection> heldConnection = connections.first();
    // Lets the server notice the lost client first, so that the second client arrives when the
    // held connection is already closed but not yet deleted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return heldConnection->isClosed(); }, 5000));
    runBlockingClient(port, [](QTcpSocket& socket) {
        socket.write("GET /other HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_EQ(readRawResponse(socket).status, 204);
    });

    // Destroyed before released is set, so the handler is certainly still in its loop. The order
    // of the next steps is the test: the connection outlives the server, the handler ends on it,
    // and only then is it deleted.
    server.reset();
    EXPECT_TRUE(heldConnection) << "the connection went with the server while its handler ran";
    held->released = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return held->ended; }, 5000));
    EXPECT_TRUE(held->sawClientGone);
    EXPECT_TRUE(QTest::qWaitFor([&] { return heldConnection.isNull(); }, 5000));
}

// A handler that waits before reading its body, and one that streams a large
// answer: neither side may run ahead of its peer by more than the buffers.
class HttpBackPressureTest : public ::testing::Test {
protected:
    static constexpr qint64 kLarge = 128 * 1024 * 1024;

    QCoro::Task<void> handle(HttpRequest& request, HttpResponse& response)
    {
        if (request.path() == "/download") {
            response.setContentLength(kLarge);
            const QByteArray chunk(1024 * 1024, 'd');
            while (produced < kLarge) {
                // Suspends while the client is not taking data. Counting after the await means
                // that produced holds only chunks the server has accepted, so it shows how far the
                // handler ran ahead.
                co_await response.write(chunk);
                produced.fetch_add(chunk.size());
            }
            co_await response.end();
            co_return;
        }
        // QTimer::timeout's private-signal argument reaches a slot through
        // qCoro() as a reference bound to null (UBSan stops there):
        // sleepFor waits without one.
        auto waiting = QCoro::sleepFor(std::chrono::milliseconds(400));
        co_await std::move(waiting);
        qint64 total = 0;
        for (;;) {
            const auto chunk = co_await request.body().read();
            // An empty chunk marks the end of the body. The handler adds up sizes without keeping
            // the data, so 128 MiB pass through without being collected here.
            if (chunk.isEmpty())
                break;
            total += chunk.size();
        }
        co_await response.end(QByteArray::number(total));
    }

    void SetUp() override { ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0)); }

    // Atomic because the client callback reads it while the handler writes. Declared before server
    // so that it is constructed first and destroyed last.
    std::atomic<qint64> produced = 0;
    // The lambda is no coroutine itself; it only returns the task of handle(). The coroutine frame
    // therefore refers to the fixture and not to the lambda's captures.
    HttpServer server{[this](HttpRequest& request, HttpResponse& response) { return handle(request, response); }};
};

TEST_F(HttpBackPressureTest, UnreadUploadHoldsBackTheSender)
{
    runBlockingClient(server.port(), [](QTcpSocket& socket) {
        socket.write("PUT /up HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(kLarge) + "\r\n\r\n");
        const QByteArray chunk(1024 * 1024, 'u');
        qint64 sent = 0;
        QElapsedTimer clock;
        clock.start();
        // While the handler sleeps only the socket buffers can take bytes.
        while (sent < kLarge && clock.elapsed() < 250) {
            // Keeps the client's own buffer near 4 MiB, so the loop measures what the connection
            // accepts and not how much QTcpSocket can queue. The 250 ms end well inside the
            // handler's sleep of 400 ms.
            if (socket.bytesToWrite() < 4 * 1024 * 1024) {
                socket.write(chunk);
                sent += chunk.size();
            }
            socket.waitForBytesWritten(20);
        }
        // Subtracting what still waits in the client gives the bytes handed to the kernel. A
        // server reading ahead without bound could take far more than 48 of the 128 MiB in that
        // time.
        EXPECT_LT(sent - socket.bytesToWrite(), 48 * 1024 * 1024);
        while (sent < kLarge) {
            socket.write(chunk);
            sent += chunk.size();
            while (socket.bytesToWrite() > 4 * 1024 * 1024)
                socket.waitForBytesWritten(1000);
        }
        // Holding back must not lose data: once the handler reads, the whole upload arrives and it
        // reports 134217728 bytes. 1 MiB chunks divide that evenly, so the client sends exactly
        // the announced length.
        EXPECT_EQ(readRawResponse(socket).body, QByteArray::number(kLarge));
    });
}

TEST_F(HttpBackPressureTest, SlowReaderHoldsBackTheHandler)
{
    runBlockingClient(server.port(), [this](QTcpSocket& socket) {
        // Limits how much QTcpSocket takes from the kernel on its own; otherwise the client would
        // drain the connection in the background and not be a slow reader.
        socket.setReadBufferSize(64 * 1024);
        socket.write("GET /download HTTP/1.1\r\nHost: x\r\n\r\n");
        socket.waitForBytesWritten(1000);
        QThread::msleep(300);
        EXPECT_LT(produced.load(), 48 * 1024 * 1024);
        // Zero means no limit in Qt. The rest of the answer can now flow, and its full size shows
        // that the paused handler resumed and finished.
        socket.setReadBufferSize(0);
        const auto answer = readRawResponse(socket);
        EXPECT_EQ(answer.body.size(), kLarge);
    });
}

} // namespace
} // namespace orbvane
