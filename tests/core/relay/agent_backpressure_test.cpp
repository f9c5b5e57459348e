/*
 * Checks that a relay which stops reading also slows down the local server behind the agent. The
 * relay sends one request, the agent replays it locally and forwards the answer over a TLS
 * WebSocket, and the relay leaves that answer unread. Once the buffers on the way are full, the
 * local handler's writes no longer complete, so its byte count must stay far below the size of the
 * answer.
 */
#include "core/http/http_response.h"
#include "core/relay/remote_access_agent.h"
#include "core/util/qt_timer_source.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_relay.h"

#include <QCryptographicHash>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTest>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::FakeHttpServer;

// Builds one unmasked binary WebSocket message, 0x82 being the final-fragment bit with opcode 2.
// Lengths below 126 take one byte; longer ones are written as 126 and two big-endian bytes, so 300
// becomes 126, 0x01, 0x2C. Payloads must stay below 65536 bytes to fit.
QByteArray serverFrame(const QByteArray& payload)
{
    QByteArray frame(1, char(0x82));
    if (payload.size() < 126) {
        frame.append(char(payload.size()));
    } else {
        frame.append(char(126));
        frame.append(char(payload.size() >> 8));
        frame.append(char(payload.size() & 0xFF));
    }
    return frame + payload;
}

// A relay that accepts one agent, sends it one request and then stops
// reading its socket, as a relay whose remote client stalled would.
class StallingRelay {
public:
    StallingRelay()
    {
        const QString dir = test::FakeRelay::trustTestCa();
        QFile cert(dir + "/cert.pem");
        QFile key(dir + "/key.pem");
        cert.open(QIODevice::ReadOnly);
        key.open(QIODevice::ReadOnly);
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(QSslCertificate(cert.readAll()));
        conf.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
        _server.setSslConfiguration(conf);
        QObject::connect(&_server, &QTcpServer::pendingConnectionAvailable, [this] {
            auto* socket = static_cast<QSslSocket*>(_server.nextPendingConnection());
            // This limit makes the stall real. With 64 KiB unread, Qt stops taking data from the
            // kernel, whose buffers fill until the agent can send no more; without a limit Qt
            // would go on reading into memory.
            socket->setReadBufferSize(64 * 1024);
            QObject::connect(socket, &QIODevice::readyRead, socket, [this, socket] { handshake(socket); });
            // The upgrade request may have arrived before readyRead was connected, so it is looked
            // for once directly.
            handshake(socket);
        });
        _server.listen(QHostAddress::LocalHost, 0);
    }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(_server.serverPort()); }

private:
    void handshake(QSslSocket* socket)
    {
        // Peeking leaves an incomplete head in the buffer, to be examined again in full at the
        // next readyRead.
        const QByteArray head = socket->peek(64 * 1024);
        // After the handshake this return leaves all further data unread. The flag belongs to the
        // whole server, so just one connection is answered.
        if (_answered || !head.contains("\r\n\r\n"))
            return;
        _answered = true;
        socket->read(head.indexOf("\r\n\r\n") + 4);
        QByteArray key;
        for (const QByteArray& line : head.split('\n'))
            if (line.toLower().startsWith("sec-websocket-key:"))
                key = line.mid(line.indexOf(':') + 1).trimmed();
        // The WebSocket handshake requires the SHA-1 of the client's key and this fixed GUID, in
        // base64; a client rejects any other value.
        const QByteArray accept =
            QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
        socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Accept: " +
                      accept + "\r\n\r\n");
        socket->write(serverFrame(packFrame(RelayFrameType::requestHead, 1, R"({"path":"/huge"})")));
        socket->write(serverFrame(packFrame(RelayFrameType::requestEnd, 1)));
    }

    QSslServer _server;
    bool _answered = false;
};

TEST(AgentBackpressure, StopsReadingTheLocalAnswerWhileTheRelayDoesNotTakeIt)
{
    constexpr qint64 kAnswerBytes = 256LL * 1024 * 1024;
    qint64 written = 0;
    FakeHttpServer local;
    local.on("GET", "/huge", [&](HttpRequest&, HttpResponse& response) -> QCoro::Task<void> {
        response.setContentLength(kAnswerBytes);
        const QByteArray chunk(256 * 1024, 'h');
        while (written < kAnswerBytes) {
            auto writing = response.write(chunk);
            co_await writing;
            // Counted only after the write completes, so a write that is held back does not add to
            // the sum.
            written += chunk.size();
        }
        auto ending = response.end();
        co_await ending;
    });
    StallingRelay relay;
    SystemClock clock;
    QtTimerSource timers;
    FdExhaustion fd;
    HttpClient http;
    RemoteAccessAgentConfig config{.deviceKey = "d1", .boundPort = local.port(), .token = "T"};
    config.relays = {relay.host()};
    RemoteAccessAgent agent(config, RemoteAccessAgent::Services{clock, timers, fd, http});
    agent.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return agent.isConnected(); }, 5000));
    // The answer must be seen flowing first, since a count of 0 would also pass the limit below.
    // The pause that follows gives the buffers time to fill.
    ASSERT_TRUE(QTest::qWaitFor([&] { return written > 0; }, 5000));
    QTest::qWait(1500);
    // The socket may hold up to 4 MiB, the local replay 1 MiB, the kernel's
    // buffers some more; nothing like the whole answer.
    EXPECT_LT(written, 48LL * 1024 * 1024);
}

} // namespace
} // namespace orbvane
