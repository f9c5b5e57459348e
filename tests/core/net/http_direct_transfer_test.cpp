// Large uploads leave HttpClient over a socket of their own; every request
// behaviour must hold there as it does over the network access manager.

#include "core/net/http_answer_stream.h"
#include "core/net/http_body_sink.h"
#include "core/net/http_client.h"
#include "core/net/http_direct_transfer.h"
#include "core/util/async_gate.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_relay.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace orbvane {
namespace {

using namespace std::chrono_literals;
using test::FakeHttpReply;
using test::FakeHttpServer;
using test::runTask;
using test::TempDir;
using Kind = HttpClientError::Kind;

QByteArray patterned(qint64 size)
{
    QByteArray out(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        out[i] = char((i * 7 + i / 251) % 256);
    return out;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a scripted peer does with the one request it reads.
struct PeerScript {
    QByteArray answer{};
    // Answers as soon as the request head is in, then goes on reading.
    bool answerAfterHead = false;
    // Drops the connection once the head is in, the body unread.
    bool dropAfterHead = false;
    // Reads nothing past what fills a small buffer, as a stuck server.
    bool stall = false;
    // Closes its side once the answer is out; else reads the next request
    // on the same connection and answers it the same.
    bool closeAfterAnswer = true;
    // Drops a connection when a second request comes on it, unanswered, as
    // a server that closed it while it was idle.
    bool dropLaterRequests = false;
};

// A peer speaking raw bytes, for the answers and faults our own server never
// sends (chunked bodies, bodies ended by a close, a drop mid-upload). Over
// TLS when given a folder holding cert.pem and key.pem.
class ScriptedPeer {
public:
    explicit ScriptedPeer(PeerScript script, const QString& certFolder = {}) : _script(std::move(script))
    {
        if (certFolder.isEmpty()) {
            _server = std::make_unique<QTcpServer>();
        } else {
            auto tls = std::make_unique<QSslServer>();
            QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
            conf.setLocalCertificate(QSslCertificate(readFile(certFolder + "/cert.pem")));
            conf.setPrivateKey(QSslKey(readFile(certFolder + "/key.pem"), QSsl::Rsa));
            conf.setPeerVerifyMode(QSslSocket::VerifyNone);
            tls->setSslConfiguration(conf);
            _server = std::move(tls);
        }
        QObject::connect(_server.get(), &QTcpServer::pendingConnectionAvailable, [this] { accept(); });
        _server->listen(QHostAddress::LocalHost, 0);
    }

    QUrl url(const QString& scheme, const QString& path = QStringLiteral("/file")) const
    {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(_server->serverPort()).arg(path));
    }
    // The head of the first request, and the body bytes of the latest (the
    // manager sends a request again on a connection closed before any
    // answer: each connection plays the script afresh).
    QByteArray head() const { return _head; }
    qint64 bodyBytes() const { return _bodyBytes; }
    int connections() const { return _connections; }

private:
    struct Exchange {
        QByteArray pending;
        bool headIn = false;
        qint64 length = 0;
        bool answered = false;
        int answers = 0; // on this connection, before this exchange
    };

    void accept()
    {
        QTcpSocket* socket = _server->nextPendingConnection();
        ++_connections;
        if (_script.stall)
            socket->setReadBufferSize(64 * 1024);
        auto exchange = std::make_shared<Exchange>();
        QObject::connect(socket, &QIODevice::readyRead, socket,
                         [this, socket, exchange] { onData(socket, *exchange); });
        QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    }

    void onData(QTcpSocket* socket, Exchange& exchange)
    {
        if (_script.stall && exchange.headIn)
            return;
        QByteArray in = socket->readAll();
        if (!exchange.headIn) {
            exchange.pending += in;
            const qsizetype end = exchange.pending.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            exchange.headIn = true;
            const QByteArray head = exchange.pending.left(end + 4);
            if (_head.isEmpty())
                _head = head;
            in = exchange.pending.mid(end + 4);
            _bodyBytes = 0;
            for (const QByteArray& line : head.split('\n'))
                if (line.toLower().startsWith("content-length:"))
                    exchange.length = line.mid(15).trimmed().toLongLong();
            if (_script.dropAfterHead || (_script.dropLaterRequests && exchange.answers > 0)) {
                socket->abort();
                return;
            }
            if (_script.answerAfterHead)
                answer(socket, exchange);
        }
        _bodyBytes += in.size();
        if (_bodyBytes >= exchange.length) {
            answer(socket, exchange);
            if (!_script.closeAfterAnswer)
                exchange = Exchange{.pending = {}, .answers = exchange.answers + 1};
        }
    }

    void answer(QTcpSocket* socket, Exchange& exchange)
    {
        if (exchange.answered)
            return;
        exchange.answered = true;
        socket->write(_script.answer);
        if (_script.closeAfterAnswer)
            socket->disconnectFromHost();
    }

    PeerScript _script;
    std::unique_ptr<QTcpServer> _server;
    QByteArray _head;
    qint64 _bodyBytes = 0;
    int _connections = 0;
};

class HttpDirectTransferTest : public ::testing::Test {
protected:
    HttpDirectTransferTest() { direct.setDirectBodyThreshold(0); }

    HttpClientRequest put(const QUrl& url, QByteArray body) const
    {
        HttpClientRequest out;
        out.method = "PUT";
        out.url = url;
        out.body = HttpDeviceBody{[body]() -> std::unique_ptr<QIODevice> {
            auto buffer = std::make_unique<QBuffer>();
            buffer->setData(body);
            buffer->open(QIODevice::ReadOnly);
            return buffer;
        }};
        return out;
    }

    static HttpClientError failureOf(HttpClient& client, HttpClientRequest request)
    {
        try {
            runTask(client.send(std::move(request)));
        } catch (const HttpClientError& error) {
            return error;
        }
        ADD_FAILURE() << "the request succeeded";
        return HttpClientError(Kind::Network, QString());
    }

    FakeHttpServer server;
    HttpClient direct;
    HttpClient managed; // the network access manager's path, for comparison
    TempDir dir;
};

TEST_F(HttpDirectTransferTest, AFileGoesOutWhole)
{
    const QByteArray content = patterned(3 * 1024 * 1024 + 17);
    const QString path = dir.write("upload.bin", content);
    server.on("PUT", "/dav/upload.bin",
              FakeHttpReply{.status = 201, .headers = {{"X-Stored", "yes"}}, .body = "stored"});
    HttpClientRequest request;
    request.method = "PUT";
    request.url = server.url("/dav/upload.bin?v=1");
    request.body = HttpFileBody{path};
    request.headers.add("X-Tag", "a");
    request.headers.add("X-Tag", "b");
    request.headers.set("Content-Length", "1"); // the client's to set
    QList<qint64> progress;
    request.onUploadProgress = [&](qint64 done, qint64 total) {
        EXPECT_EQ(total, content.size());
        progress.append(done);
    };

    const HttpClientResponse answer = runTask(direct.send(request));

    EXPECT_EQ(answer.status, 201);
    EXPECT_EQ(answer.reason, "Created");
    EXPECT_EQ(answer.headers.value("x-stored"), "yes");
    EXPECT_EQ(answer.body, "stored");
    EXPECT_EQ(answer.url, request.url);
    ASSERT_EQ(server.requests().size(), 1);
    const auto received = server.requests()[0];
    EXPECT_EQ(received.target, "/dav/upload.bin?v=1");
    EXPECT_EQ(received.headers.value("X-Tag"), "a, b");
    EXPECT_EQ(received.headers.count("Content-Length"), 1);
    EXPECT_EQ(received.headers.value("Content-Length"), QByteArray::number(content.size()));
    EXPECT_EQ(received.headers.value("Host"), QByteArray("127.0.0.1:") + QByteArray::number(server.port()));
    EXPECT_TRUE(received.body == content);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.last(), content.size());

    request.body = HttpFileBody{dir.filePath("missing.bin")};
    const auto error = failureOf(direct, request);
    EXPECT_EQ(error.kind(), Kind::FileIo);
    EXPECT_TRUE(error.message().contains(QStringLiteral("missing.bin"))) << error.what();
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(HttpDirectTransferTest, EveryFramingOfTheAnswerIsReadAsTheManagerReadsIt)
{
    const struct {
        const char* name;
        QByteArray answer;
        int status;
        QByteArray body;
    } cases[] = {
        {"length", "HTTP/1.1 201 Created\r\nContent-Length: 5\r\n\r\nhello", 201, "hello"},
        {"chunked",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;ext=1\r\nhello\r\n7\r\n, world\r\n0\r\n"
         "X-Trailer: t\r\n\r\n",
         200, "hello, world"},
        {"until close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nto the end", 200, "to the end"},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", 204, ""},
        {"after 100 continue", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok", 201,
         "ok"},
        {"refused with a body", "HTTP/1.1 403 Forbidden\r\nContent-Length: 9\r\n\r\nread only", 403, "read only"},
    };
    for (const auto& c : cases) {
        for (HttpClient* client : {&direct, &managed}) {
            ScriptedPeer peer({.answer = c.answer});
            const auto answer = runTask(client->send(put(peer.url("http"), patterned(100000))));
            EXPECT_EQ(answer.status, c.status) << c.name;
            EXPECT_EQ(answer.body, c.body) << c.name;
            EXPECT_EQ(peer.bodyBytes(), 100000) << c.name;
        }
    }

    ScriptedPeer peer({.answer = "HTTP/1.1 409 Conflict\r\nContent-Length: 7\r\n\r\nno room"});
    auto strict = put(peer.url("http"), patterned(1000));
    strict.throwOnHttpError = true;
    const auto error = failureOf(direct, strict);
    EXPECT_EQ(error.kind(), Kind::HttpStatus);
    EXPECT_EQ(error.status(), 409);
    EXPECT_EQ(error.response().body, "no room");
    EXPECT_TRUE(error.message().contains(QStringLiteral("answered 409 Conflict"))) << error.what();
}

TEST_F(HttpDirectTransferTest, AnAnswerBeforeTheBodyIsSentEndsTheExchange)
{
    ScriptedPeer peer({.answer = "HTTP/1.1 401 Unauthorized\r\nContent-Length: 6\r\n\r\nwho?\r\n",
                       .answerAfterHead = true,
                       .closeAfterAnswer = false});
    const auto answer = runTask(direct.send(put(peer.url("http"), patterned(64 * 1024 * 1024))));
    EXPECT_EQ(answer.status, 401);
    EXPECT_EQ(answer.body, "who?\r\n");
}

TEST_F(HttpDirectTransferTest, FailuresHaveTheManagersKinds)
{
    const struct {
        const char* name;
        PeerScript script;
        qint64 maxBodyBytes;
        Kind kind;
        QString text;
    } cases[] = {
        {"closed before answering", {.answer = ""}, 1024, Kind::ConnectionClosed, "closed the connection"},
        {"closed mid answer",
         {.answer = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly part"},
         1024,
         Kind::ConnectionClosed,
         "closed the connection"},
        {"closed mid chunk",
         {.answer = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc"},
         1024,
         Kind::ConnectionClosed,
         "closed the connection"},
        {"dropped mid upload", {.dropAfterHead = true}, 1024, Kind::ConnectionClosed, "closed the connection"},
        {"answer too large",
         {.answer = "HTTP/1.1 200 OK\r\nContent-Length: 2000\r\n\r\n" + QByteArray(2000, 'x')},
         1024,
         Kind::BodyTooLarge,
         "larger than 1024 bytes"},
    };
    for (const auto& c : cases) {
        for (HttpClient* client : {&direct, &managed}) {
            // On a loaded machine the manager now and then takes a chunked
            // answer cut off mid-chunk as complete (seen once in CI; never in
            // hundreds of quiet runs), so only our own path is held to it.
            // Downloads do not rely on either: they check size and hash.
            if (client == &managed && QByteArray(c.name) == "closed mid chunk")
                continue;
            ScriptedPeer peer(c.script);
            auto request = put(peer.url("http"), patterned(c.script.dropAfterHead ? 32 * 1024 * 1024 : 1000));
            request.maxBodyBytes = c.maxBodyBytes;
            const auto error = failureOf(*client, request);
            EXPECT_EQ(error.kind(), c.kind)
                << c.name << (client == &direct ? " direct: " : " managed: ") << error.what();
            EXPECT_TRUE(error.message().startsWith(QStringLiteral("PUT http://127.0.0.1:"))) << error.what();
            EXPECT_TRUE(error.message().contains(c.text)) << c.name << ": " << error.what();
        }
    }

    ScriptedPeer garbled({.answer = "SMTP ready\r\n\r\n"});
    EXPECT_EQ(failureOf(direct, put(garbled.url("http"), "x")).kind(), Kind::Network);
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 freePort = closed.serverPort();
    closed.close();
    EXPECT_EQ(failureOf(direct, put(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(freePort)), "x")).kind(),
              Kind::ConnectionRefused);
    EXPECT_EQ(failureOf(direct, put(QUrl("http://no-such-host.invalid/"), "x")).kind(), Kind::HostNotFound);
}

// The user sees which request failed and what was wrong with its answer.
TEST_F(HttpDirectTransferTest, AMalformedAnswerSaysWhatIsWrongWithIt)
{
    const struct {
        QByteArray answer;
        QString why;
    } cases[] = {
        {"SMTP ready\r\n\r\n", "(expected HTTP/)"},
        {"HTTP/2.0 200 OK\r\nContent-Length: 2\r\n\r\nok", "(its status line is not HTTP/1.x)"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", "(invalid character in chunk size)"},
        {"HTTP/1.1 200 OK\r\nX-Long: " + QByteArray(HttpDirectTransfer::kMaxHeadBytes, 'a') + "\r\n\r\n",
         "(its head is longer than 65536 bytes)"},
    };
    for (const auto& c : cases) {
        ScriptedPeer peer({.answer = c.answer});
        const auto error = failureOf(direct, put(peer.url("http"), "x"));
        EXPECT_EQ(error.kind(), Kind::Network) << error.what();
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("PUT http://127.0.0.1:"))) << error.what();
        EXPECT_TRUE(error.message().contains(QStringLiteral("the server's answer is malformed ") + c.why +
                                             QStringLiteral("; check the server address")))
            << error.what();
    }
}

TEST_F(HttpDirectTransferTest, AStuckServerTimesOutMidBody)
{
    ScriptedPeer peer({.stall = true});
    auto request = put(peer.url("http"), QByteArray(64 * 1024 * 1024, 's'));
    request.timeout = 300ms;
    qint64 sent = 0;
    request.onUploadProgress = [&](qint64 done, qint64) { sent = done; };

    const auto error = failureOf(direct, request);

    EXPECT_EQ(error.kind(), Kind::Timeout) << error.what();
    EXPECT_TRUE(error.message().contains(QStringLiteral("no data moved for 300 ms"))) << error.what();
    EXPECT_GT(sent, 0); // it stopped mid-body, not before
    EXPECT_LT(sent, 64 * 1024 * 1024);
}

TEST_F(HttpDirectTransferTest, AStopOrTheClientsEndCancelsAnUpload)
{
    {
        ScriptedPeer peer({.stall = true});
        std::stop_source stop;
        auto request = put(peer.url("http"), QByteArray(64 * 1024 * 1024, 'c'));
        request.cancel = stop.get_token();
        std::thread stopper([&] {
            std::this_thread::sleep_for(200ms);
            stop.request_stop();
        });
        const auto error = failureOf(direct, request);
        stopper.join();
        EXPECT_EQ(error.kind(), Kind::Cancelled) << error.what();
        EXPECT_TRUE(error.message().endsWith(QStringLiteral(": cancelled"))) << error.what();
    }
    {
        ScriptedPeer peer({.stall = true});
        auto owned = std::make_unique<HttpClient>();
        owned->setDirectBodyThreshold(0);
        QTimer::singleShot(100ms, [&] { owned.reset(); });
        const auto error = failureOf(*owned, put(peer.url("http"), QByteArray(64 * 1024 * 1024, 'c')));
        EXPECT_EQ(error.kind(), Kind::Cancelled) << error.what();
        EXPECT_TRUE(error.message().contains(QStringLiteral("shut down"))) << error.what();
        EXPECT_EQ(owned, nullptr);
    }
}

TEST_F(HttpDirectTransferTest, RedirectsFollowThePolicy)
{
    FakeHttpServer other;
    server.on("PUT", "/moved", FakeHttpReply{.status = 307, .headers = {{"Location", "/file"}}});
    server.on("PUT", "/file", FakeHttpReply{.status = 201});
    server.on("PUT", "/form", FakeHttpReply{.status = 303, .headers = {{"Location", "/result"}}});
    server.on("GET", "/result", FakeHttpReply{.body = "done"});
    server.on("PUT", "/away", FakeHttpReply{.status = 308, .headers = {{"Location", other.url("/x").toEncoded()}}});

    int opened = 0;
    HttpClientRequest made;
    made.method = "PUT";
    made.url = server.url("/moved");
    made.body = HttpDeviceBody{[&]() -> std::unique_ptr<QIODevice> {
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(patterned(200000 + ++opened));
        buffer->open(QIODevice::ReadOnly);
        return buffer;
    }};
    EXPECT_EQ(runTask(direct.send(made)).status, 201);
    EXPECT_EQ(opened, 2); // the body is made afresh for the second attempt

    EXPECT_EQ(runTask(direct.send(put(server.url("/form"), "field=1"))).body, "done");

    const auto refused = failureOf(direct, put(server.url("/away"), "x"));
    EXPECT_EQ(refused.kind(), Kind::Redirect);
    EXPECT_TRUE(other.requests().isEmpty());

    const auto received = server.requests();
    ASSERT_EQ(received.size(), 5);
    EXPECT_EQ(received[0].bodySize, 200001);
    EXPECT_EQ(received[1].target, "/file");
    EXPECT_TRUE(received[1].body == patterned(200002));
    EXPECT_EQ(received[3].method, "GET"); // 303: the body stays behind
    EXPECT_EQ(received[3].bodySize, 0);
}

// A sink that takes nothing more once it holds `holdFrom` bytes, until
// released, as a download whose disk is slow does.
class HeldSink : public HttpBodySink {
public:
    explicit HeldSink(qint64 holdFrom = 0) : holdFrom(holdFrom) {}
    void begin(const HttpClientResponse& head) override { status = head.status; }
    QCoro::Task<void> write(QByteArray piece) override
    {
        if (taken.size() >= holdFrom && !release.isOpen()) {
            auto waiting = release.wait();
            co_await waiting;
        }
        taken += piece;
    }

    qint64 holdFrom;
    int status = 0;
    QByteArray taken;
    AsyncGate release;
};

// Large downloads come over a connection of their own too; a sink that
// falls behind holds the answer back on the wire, not in memory.
TEST_F(HttpDirectTransferTest, ABusySinkHoldsTheAnswerBackAndGetsEveryByte)
{
    direct.setDirectAnswers(true);
    const QByteArray body = patterned(48 * 1024 * 1024);
    ScriptedPeer peer(
        {.answer = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body});
    auto sink = std::make_shared<HeldSink>();
    HttpClientRequest get;
    get.url = peer.url("http");
    get.bodySink = sink;
    qint64 received = 0;
    get.onDownloadProgress = [&](qint64 done, qint64) { received = done; };
    qint64 receivedWhileHeld = -1;
    QTimer::singleShot(300ms, [&] {
        receivedWhileHeld = received;
        sink->release.open();
    });

    const auto answer = runTask(direct.send(get));

    EXPECT_EQ(answer.status, 200);
    EXPECT_TRUE(answer.body.isEmpty());
    EXPECT_EQ(sink->status, 200);
    EXPECT_TRUE(sink->taken == body) << sink->taken.size();
    EXPECT_GT(receivedWhileHeld, 0);
    EXPECT_LE(receivedWhileHeld, HttpDirectTransfer::kSinkAheadBytes + 2 * HttpDirectTransfer::kReadBufferBytes)
        << "the answer piled up in memory behind the sink";
}

// The stream the media proxy relays: while its reader holds off, the
// answer waits on the wire; then pieces come as they were read, none
// larger than a piece, every byte in order, and the connection carries
// the next request.
TEST_F(HttpDirectTransferTest, AnAnswerStreamReaderThatHoldsOffGetsEveryByteInOrder)
{
    const QByteArray body = patterned(24 * 1024 * 1024 + 7);
    ScriptedPeer peer(
        {.answer = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body,
         .closeAfterAnswer = false});
    for (int exchange = 0; exchange < 2; ++exchange) {
        SCOPED_TRACE(exchange);
        HttpClientRequest get;
        get.url = peer.url("http");
        get.directAnswer = true;
        qint64 received = 0;
        get.onDownloadProgress = [&](qint64 done, qint64) { received = done; };
        HttpAnswerStream answer(direct, std::move(get));
        ASSERT_EQ(runTask(answer.head()).status, 200);
        // Held off for a while after the first bytes came.
        ASSERT_TRUE(QTest::qWaitFor([&] { return received > 0; }, 30000));
        QTest::qWait(300);
        EXPECT_LE(received, HttpDirectTransfer::kSinkAheadBytes + 2 * HttpDirectTransfer::kReadBufferBytes +
                                HttpAnswerStream::kPieceBytes)
            << "the answer piled up in memory behind the reader";
        QByteArray taken;
        for (;;) {
            const QByteArray piece = runTask(answer.read());
            if (piece.isEmpty())
                break;
            EXPECT_LE(piece.size(), HttpAnswerStream::kPieceBytes);
            taken += piece;
        }
        EXPECT_EQ(taken.size(), body.size());
        EXPECT_TRUE(taken == body) << "bytes lost or out of order";
    }
    EXPECT_EQ(peer.connections(), 1);
}

// A long body is read in large gulps, but a sender that pauses part-way is
// not kept waiting for bytes it will only send once the first ones are
// taken: what came is handed on, the rest follows, and a short answer
// after it on the same connection comes at once.
TEST_F(HttpDirectTransferTest, ABodyThatPausesPartWayIsHandedOnUpToThePause)
{
    const QByteArray body = patterned(8 * 1024 * 1024);
    const qsizetype before = 100 * 1024;
    qint64 sunk = 0;
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    QByteArray requests;
    QTcpSocket* peer = nullptr;
    QObject::connect(&listener, &QTcpServer::pendingConnectionAvailable, [&] {
        peer = listener.nextPendingConnection();
        QObject::connect(peer, &QIODevice::readyRead, [&] {
            requests += peer->readAll();
            if (requests.count("\r\n\r\n") == 1 && requests.endsWith("\r\n\r\n")) {
                peer->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n");
                peer->write(body.left(before));
            } else if (requests.count("\r\n\r\n") == 2 && requests.endsWith("\r\n\r\n")) {
                peer->write("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nshort");
            }
        });
    });
    // The rest goes out only once the client handed on the first part.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (sunk >= before && peer) {
            poll.stop();
            peer->write(body.mid(before));
        }
    });
    poll.start(5);

    auto sink = std::make_shared<HeldSink>();
    sink->release.open();
    HttpClientRequest get;
    get.url = QUrl(QStringLiteral("http://127.0.0.1:%1/f").arg(listener.serverPort()));
    get.bodySink = sink;
    get.timeout = 10s; // a transfer stuck at the pause fails here
    get.onDownloadProgress = [&](qint64 done, qint64) { sunk = done; };
    direct.setDirectAnswers(true);

    EXPECT_EQ(runTask(direct.send(get)).status, 200);
    EXPECT_TRUE(sink->taken == body) << sink->taken.size();

    HttpClientRequest next;
    next.url = get.url;
    next.timeout = 10s;
    const HttpClientResponse answer = runTask(direct.send(next));
    EXPECT_EQ(answer.body, QByteArray("short"));
    EXPECT_EQ(listener.hasPendingConnections(), false);
}

// The peer may close while the end of what it sent still waits behind a
// busy sink: an answer read until the close is whole, one cut short is
// still a failure.
TEST_F(HttpDirectTransferTest, APeerClosingBehindABusySinkEndsTheAnswerOnlyOnceItIsRead)
{
    direct.setDirectAnswers(true);
    const QByteArray body = patterned(8 * 1024 * 1024);
    const struct {
        const char* name;
        QByteArray head;
        bool whole;
    } cases[] = {
        {"until close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", true},
        {"cut short", "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size() + 1) + "\r\n\r\n", false},
    };
    for (const auto& c : cases) {
        ScriptedPeer peer({.answer = c.head + body});
        // Held near the end, so that the close comes in behind what waits.
        auto sink = std::make_shared<HeldSink>(body.size() - 3 * 1024 * 1024);
        HttpClientRequest get;
        get.url = peer.url("http");
        get.bodySink = sink;
        QTimer::singleShot(500ms, [&] { sink->release.open(); });
        if (c.whole) {
            EXPECT_EQ(runTask(direct.send(get)).status, 200) << c.name;
            EXPECT_TRUE(sink->taken == body) << c.name << ": " << sink->taken.size();
        } else {
            EXPECT_EQ(failureOf(direct, get).kind(), Kind::ConnectionClosed) << c.name;
        }
    }
}

// Connections are kept between requests to one server, but only when the
// last exchange left one in a known state.
TEST_F(HttpDirectTransferTest, AConnectionIsKeptOnlyWhenItsExchangeEndedCleanly)
{
    constexpr qint64 kSmall = 1024 * 1024;
    constexpr qint64 kLarge = 64 * 1024 * 1024; // never all out before an early answer
    const struct {
        const char* name;
        PeerScript script;
        qint64 bodyBytes;
        int connections;
    } cases[] = {
        {"kept open",
         {.answer = "HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok", .closeAfterAnswer = false},
         kSmall,
         1},
        {"closed by the answer",
         {.answer = "HTTP/1.1 201 Created\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok",
          .closeAfterAnswer = false},
         kSmall,
         3},
        {"HTTP/1.0",
         {.answer = "HTTP/1.0 201 Created\r\nContent-Length: 2\r\n\r\nok", .closeAfterAnswer = false},
         kSmall,
         3},
        {"answered before the body was in",
         {.answer = "HTTP/1.1 401 Unauthorized\r\nContent-Length: 2\r\n\r\nno",
          .answerAfterHead = true,
          .closeAfterAnswer = false},
         kLarge,
         3},
        {"more bytes than announced",
         {.answer = "HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nokEXTRA", .closeAfterAnswer = false},
         kSmall,
         3},
    };
    for (const auto& c : cases) {
        ScriptedPeer peer(c.script);
        for (int i = 0; i < 3; ++i)
            EXPECT_GT(runTask(direct.send(put(peer.url("http"), patterned(c.bodyBytes)))).status, 200) << c.name;
        EXPECT_EQ(peer.connections(), c.connections) << c.name;
    }
}

// A server may close a kept connection just as the next request goes out:
// that request is sent again, whole, on a new connection.
TEST_F(HttpDirectTransferTest, AKeptConnectionTheServerDroppedIsReplacedAndTheBodySentAgain)
{
    ScriptedPeer peer({.answer = "HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok",
                       .closeAfterAnswer = false,
                       .dropLaterRequests = true});
    EXPECT_EQ(runTask(direct.send(put(peer.url("http"), patterned(100000)))).status, 201);
    int opened = 0;
    HttpClientRequest again = put(peer.url("http"), {});
    again.body = HttpDeviceBody{[&]() -> std::unique_ptr<QIODevice> {
        ++opened;
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(patterned(300000));
        buffer->open(QIODevice::ReadOnly);
        return buffer;
    }};

    EXPECT_EQ(runTask(direct.send(again)).status, 201);

    EXPECT_EQ(peer.connections(), 2);
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(peer.bodyBytes(), 300000);
}

// openssl ARGS..., for the certificates below.
bool openssl(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

TEST_F(HttpDirectTransferTest, TlsIsCheckedAsTheManagerChecksIt)
{
    const QString trusted = test::FakeRelay::trustTestCa();
    // One certificate nobody vouches for, one from the trusted authority for
    // another name than the one dialled.
    const QString selfSigned = dir.filePath("self");
    const QString misnamed = dir.filePath("misnamed");
    QDir().mkpath(selfSigned);
    QDir().mkpath(misnamed);
    ASSERT_TRUE(
        openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                 "subjectAltName=IP:127.0.0.1", "-keyout", selfSigned + "/key.pem", "-out", selfSigned + "/cert.pem"}));
    ASSERT_TRUE(openssl({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=elsewhere.test", "-keyout",
                         misnamed + "/key.pem", "-out", misnamed + "/cert.csr"}));
    dir.write("misnamed/ext", "subjectAltName=DNS:elsewhere.test\nextendedKeyUsage=serverAuth\n");
    ASSERT_TRUE(openssl({"x509", "-req", "-in", misnamed + "/cert.csr", "-CA", trusted + "/ca.pem", "-CAkey",
                         trusted + "/ca-key.pem", "-CAcreateserial", "-CAserial", misnamed + "/ca.srl", "-days", "1",
                         "-extfile", misnamed + "/ext", "-out", misnamed + "/cert.pem"}));

    const QByteArray created = "HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok";
    for (HttpClient* client : {&direct, &managed}) {
        const char* path = client == &direct ? "direct" : "managed";
        ScriptedPeer good({.answer = created, .closeAfterAnswer = false}, trusted);
        const auto answer = runTask(client->send(put(good.url("https"), patterned(300000))));
        EXPECT_EQ(answer.status, 201) << path;
        EXPECT_EQ(answer.body, "ok") << path;
        EXPECT_EQ(good.bodyBytes(), 300000) << path;
        // The secure connection carries the next request too.
        EXPECT_EQ(runTask(client->send(put(good.url("https"), patterned(200000)))).status, 201) << path;
        EXPECT_EQ(good.connections(), 1) << path;

        for (const QString& folder : {selfSigned, misnamed}) {
            ScriptedPeer refused({.answer = created}, folder);
            const auto error = failureOf(*client, put(refused.url("https"), "x"));
            EXPECT_EQ(error.kind(), Kind::Tls) << path << ": " << error.what();
            EXPECT_TRUE(error.message().contains(QStringLiteral("the secure connection failed"))) << error.what();
            EXPECT_TRUE(refused.head().isEmpty()) << path;
        }
    }
    QUrl plainAsTls = server.url("/file");
    plainAsTls.setScheme(QStringLiteral("https"));
    EXPECT_EQ(failureOf(direct, put(plainAsTls, "x")).kind(), Kind::Tls);
}

} // namespace
} // namespace orbvane
