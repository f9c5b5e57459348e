/*
 * Links two WebRTC sessions inside one process and checks frame transport, bridged HTTP requests,
 * closing, queue size and what reaches the log. Signals from one session go to the other through
 * the event loop, so a test first links the pair and then uses a.localLink() with b.remoteLink(),
 * or the reverse. In the bridge tests a request enters at the PeerBridgeClient on a's side,
 * crosses the link, and is replayed by the PeerBridgeResponder on b's side against a
 * FakeHttpServer; the answer takes the same way back.
 */
#include "core/net/http_client.h"
#include "core/p2p/web_rtc_session.h"
#include "core/relay/peer_bridge_client.h"
#include "core/relay/peer_bridge_responder.h"
#include "core/relay/relay_frame.h"
#include "tests/core/p2p/log_capture.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/qt_printers.h"
#include "tests/support/raw_http_client.h"
#include "tests/support/run_task.h"

#include "core/http/http_request.h"
#include "core/http/http_response.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::FakeHttpReply;
using test::FakeHttpServer;
using test::runTask;

// Two sessions in this process, "a" offering to "b", their signals passed
// in memory through the event loop as a relay would.
class SessionPair {
public:
    // The sender for a takes b before b is constructed. It only keeps the reference and uses it
    // once a signal is delivered.
    explicit SessionPair(QVariantList iceServers = {},
                         WebRtcSession::Options options = {.localAddresses = {"127.0.0.1"}})
        : a("b", iceServers, sender(b, "a"), options), b("a", iceServers, sender(a, "b"), options)
    {
    }

    // Offers and waits until both sides hold both links.
    bool link()
    {
        // Only a is started: b joins in when the offer reaches it. The result is false if any of
        // the four links is still missing after 30 s.
        runTask(a.start());
        return QTest::qWaitFor([this] { return a.localLink() && a.remoteLink() && b.localLink() && b.remoteLink(); },
                               30000);
    }

    WebRtcSession a;
    WebRtcSession b;
    QList<QVariantMap> passed;

private:
    WebRtcSession::SignalSender sender(WebRtcSession& to, const QString& from)
    {
        return [this, &to, from](const QVariantMap& signal) {
            // The sender's map is const, so a copy gets the "from" entry. The same copy goes into
            // passed, which therefore shows the whole exchange in sending order.
            QVariantMap delivered = signal;
            delivered.insert("from", from);
            passed.append(delivered);
            // The zero timer delivers on a later turn of the loop, so the receiver never runs
            // inside the sender's own call. With the receiving session as context object, a
            // delivery still waiting when that session is destroyed is dropped.
            QTimer::singleShot(0, &to, [&to, delivered] {
                const QString kind = delivered.value("kind").toString();
                if (kind == "offer")
                    to.acceptOffer(delivered);
                else if (kind == "answer")
                    to.acceptAnswer(delivered);
                else if (kind == "ice")
                    to.addIce(delivered);
            });
            return true;
        };
    }
};

// The local addresses ("127.0.0.1", or the raw hex of an IPv6 one) of every
// TCP and UDP socket this process holds.
QSet<QString> ownSocketAddresses()
{
    // Links in /proc/self/fd give the inodes of this process's sockets. The tables in
    // /proc/self/net list sockets of other processes too, so only rows with one of these inodes
    // count.
    QSet<QString> inodes;
    // The targets of socket links are not real files, and QDir lists such dangling links only with
    // QDir::System.
    for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
        // Qt returns link targets as absolute paths, so the part after the last slash is taken.
        // From "socket:[4711]", mid(8) and chopped(1) then leave 4711.
        const QString target = fd.symLinkTarget().section('/', -1);
        if (target.startsWith("socket:["))
            inodes.insert(target.mid(8).chopped(1));
    }
    QSet<QString> addresses;
    for (const char* table : {"tcp", "udp", "tcp6", "udp6"}) {
        QFile file(QStringLiteral("/proc/self/net/") + table);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (const QByteArray& line : lines.mid(1)) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // Field 9 is the inode and field 1 the local address as hex:port. The size check also
            // skips the empty line after the last row.
            if (fields.size() < 10 || !inodes.contains(QString::fromLatin1(fields[9])))
                continue;
            const QByteArray hex = fields[1].split(':').first();
            if (hex.size() == 8) {
                // The network-order bytes, printed as a native number.
                const quint32 raw = hex.toUInt(nullptr, 16);
                addresses.insert(QHostAddress(qFromBigEndian(raw)).toString());
            } else {
                addresses.insert(QString::fromLatin1(hex));
            }
        }
    }
    return addresses;
}

HttpClientResponse fetch(HttpClient& client, const QString& url, qint64 maxBody = 32 * 1024 * 1024)
{
    HttpClientRequest request{.url = QUrl(url)};
    request.maxBodyBytes = maxBody;
    return runTask(client.send(std::move(request)));
}

TEST(WebRtcSession, BothChannelsOpenOnLoopbackAndCarry64KiBFrames)
{
    SessionPair pair;
    ASSERT_TRUE(pair.link());

    QStringList kinds;
    for (const QVariantMap& signal : pair.passed) {
        kinds.append(signal.value("kind").toString());
        if (kinds.last() != "ice")
            continue;
        // Gathering used the configured address alone: loopback host
        // candidates, no other interface, no server reflexive ones.
        const QString candidate = signal.value("candidate").toString();
        EXPECT_TRUE(candidate.contains(" 127.0.0.1 ")) << candidate.toStdString();
        EXPECT_TRUE(candidate.contains("typ host")) << candidate.toStdString();
        EXPECT_TRUE(signal.value("sdpMLineIndex").canConvert<int>());
    }
    EXPECT_EQ(kinds.first(), "offer");
    EXPECT_TRUE(kinds.contains("answer"));
    EXPECT_TRUE(kinds.contains("ice"));
    // Nor does ICE open anything elsewhere: no UPnP gateway search (SSDP on
    // every interface, an HTTP server on the LAN).
    EXPECT_EQ(ownSocketAddresses(), QSet<QString>{"127.0.0.1"});

    // A bridge frame of a full body chunk: 5 bytes of head and 64 KiB.
    QByteArray frame = packFrame(RelayFrameType::responseBody, 7, QByteArray(65536, 'x'));
    // Marks every 4099th byte with a value that depends on its place, 83 at index 4099 for one, so
    // parts lost or swapped inside a message would show. Index 0 overwrites a head byte as well,
    // which is fine because the frame is only compared here, not unpacked.
    for (qsizetype i = 0; i < frame.size(); i += 4099)
        frame[i] = static_cast<char>(i % 251);
    // What one side sends on its local link arrives on the other side's remote link, so the two
    // pairs cover both channels.
    for (const auto& [from, to] :
         {std::pair{pair.a.localLink(), pair.b.remoteLink()}, std::pair{pair.b.localLink(), pair.a.remoteLink()}}) {
        QList<QByteArray> arrived;
        QObject::connect(to, &WebRtcPeerLink::received, to, [&](const QByteArray& m) { arrived.append(m); });
        for (int i = 0; i < 3; ++i)
            from->send(frame);
        ASSERT_TRUE(QTest::qWaitFor([&] { return arrived.size() == 3; }, 10000));
        for (const QByteArray& message : arrived)
            EXPECT_TRUE(message == frame);
        // The lambda refers to arrived, which ends with this round, so it must be disconnected
        // first.
        to->disconnect(to);
        EXPECT_FALSE(from->isClosed());
    }
}

TEST(WebRtcSession, ClosingEndsTheLinksAndFailsPendingBridgeRequestsWith502)
{
    FakeHttpServer local;
    // The 20 s delay outlasts the 10 s wait below, so /slow is still unanswered when the link
    // closes.
    local.on("GET", "/slow", FakeHttpReply{.status = 200, .body = "late", .delay = std::chrono::seconds(20)});
    local.on("GET", "/fast", FakeHttpReply{.status = 200, .body = "fast"});
    SessionPair pair;
    ASSERT_TRUE(pair.link());
    HttpClient replayHttp;
    PeerBridgeResponder responder(*pair.b.remoteLink(), local.port(), replayHttp);
    responder.start();
    PeerBridgeClient client(*pair.a.localLink());
    const QString base = runTask(client.start());
    HttpClient http;
    // A request that succeeds first shows that the bridge works, so the 502 answers later are due
    // to the closing.
    EXPECT_EQ(fetch(http, base + "fast").body, "fast");

    auto pending = http.send(HttpClientRequest{.url = QUrl(base + "slow")});
    // Two requests are the finished /fast and the /slow now held by the local server. Closing
    // before that could catch /slow on its way instead of pending.
    ASSERT_TRUE(QTest::qWaitFor([&] { return local.requests().size() == 2; }, 10000));
    pair.a.close();
    EXPECT_TRUE(pair.a.isClosed());
    EXPECT_EQ(pair.a.localLink()->isClosed(), true);
    EXPECT_EQ(pair.a.remoteLink()->isClosed(), true);
    const HttpClientResponse answer = runTask(std::move(pending));
    EXPECT_EQ(answer.status, 502);
    EXPECT_EQ(QString::fromUtf8(answer.body), PeerBridgeClient::kLinkClosed);
    // The client's own HTTP side still listens after the link is gone, and a new request gets a
    // 502 as well.
    EXPECT_EQ(fetch(http, base + "fast").status, 502);
    // Signals for a closed session change nothing.
    pair.a.addIce({{"candidate", "candidate:1 1 UDP 1 127.0.0.1 9 typ host"}, {"sdpMLineIndex", 0}});
    runTask(pair.a.acceptAnswer({{"sdp", "v=0\r\n"}}));
    runTask(client.stop());
    runTask(responder.stop());
}

TEST(WebRtcSession, TurnCredentialsFromTheRelayNeverReachTheLog)
{
    test::LogCapture log;
    // Covers "urls" both as a list and as a plain string. The credential contains characters that
    // must be escaped inside a URL, hence the search for its %3A form below.
    const QVariantList iceServers{
        QVariantMap{{"urls", QVariantList{"turn:127.0.0.1:9", "turns:127.0.0.1:9"}},
                    {"username", "user-3f9c"},
                    {"credential", "secret-b71e:@/"}},
        QVariantMap{{"urls", "stun:127.0.0.1:9"}},
    };
    {
        // The inner scope destroys the sessions before the log is read, so lines written during
        // their shutdown are checked too.
        SessionPair pair(iceServers);
        ASSERT_TRUE(pair.link());
        // A malformed candidate and one with an unknown sdpMid must not bring down a working link.
        // The wait after them gives a delayed failure time to show.
        pair.a.addIce({{"candidate", "not a candidate"}, {"sdpMLineIndex", 0}});
        pair.b.addIce({{"candidate", "candidate:1 1 UDP 1 127.0.0.1 9 typ host"}, {"sdpMid", "nope"}});
        QTest::qWait(200);
        EXPECT_FALSE(pair.a.localLink()->isClosed());
        for (const QVariantMap& signal : pair.passed)
            for (const QVariant& value : signal)
                EXPECT_FALSE(value.toString().contains("secret-b71e"));
    }
    // The line belongs to session a, which is labelled with its peer's id. The single TURN entry
    // counts as 2 because it has two URLs.
    EXPECT_TRUE(log.contains("[p2p] b: STUN stun://127.0.0.1:9, TURN-серверов: 2, адреса ICE: 127.0.0.1"));
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains("secret-b71e")) << line.toStdString();
        EXPECT_FALSE(line.contains("secret-b71e%3A")) << line.toStdString();
        EXPECT_FALSE(line.contains("user-3f9c")) << line.toStdString();
    }
}

TEST(WebRtcSession, TwoHundredMegabytesThroughTheBridgeNeverQueueMoreThan16MiB)
{
    constexpr qint64 kTotal = 200LL * 1024 * 1024;
    FakeHttpServer local;
    local.on("GET", "/big", [](HttpRequest&, HttpResponse& response) -> QCoro::Task<void> {
        response.setStatus(200);
        response.setContentLength(kTotal);
        const QByteArray chunk(1024 * 1024, 'z');
        // 200 chunks of 1 MiB give exactly the announced length. Each write is awaited, so the
        // handler goes no faster than the response takes its data.
        for (qint64 sent = 0; sent < kTotal; sent += chunk.size()) {
            auto writing = response.write(chunk);
            co_await writing;
        }
        auto ending = response.end();
        co_await ending;
    });
    SessionPair pair;
    ASSERT_TRUE(pair.link());
    HttpClient http;
    PeerBridgeResponder responder(*pair.b.remoteLink(), local.port(), http);
    responder.start();
    PeerBridgeClient client(*pair.a.localLink());
    const QString base = runTask(client.start());

    qint64 peakQueued = 0;
    QTimer sampler;
    // The sampler runs on this thread's loop, so the peak is the highest value seen at a tick and
    // not an exact maximum.
    QObject::connect(&sampler, &QTimer::timeout,
                     [&] { peakQueued = std::max(peakQueued, pair.b.remoteLink()->queuedBytes()); });
    sampler.start(1);
    // Read on a plain socket on a worker thread, so nothing lands on disk.
    test::RawHttpResponse answer;
    test::runBlockingClient(QUrl(base).port(), [&](QTcpSocket& socket) {
        socket.write("GET /big HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        socket.waitForBytesWritten(10000);
        answer = test::readRawResponse(socket);
    });
    sampler.stop();
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body.size(), kTotal);
    EXPECT_FALSE(pair.b.remoteLink()->isClosed());
    EXPECT_FALSE(pair.a.localLink()->isClosed());
    // Shows that the queue was in use while sampled; a peak of 0 would meet the upper limit
    // without proving anything.
    EXPECT_GT(peakQueued, 0);
    EXPECT_LE(peakQueued, WebRtcPeerLink::kMaxQueuedBytes);
    runTask(client.stop());
    runTask(responder.stop());
}

} // namespace
} // namespace orbvane
