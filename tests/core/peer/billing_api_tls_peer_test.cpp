// The account client against a real TLS server (openssl s_server) with a
// certificate nobody vouches for: the handshake fails and the user reads
// the TLS text, on both the raced and the sequential route.
#include "core/net/http_client.h"
#include "core/network/billing_api_exception.h"
#include "core/network/billing_api_transport.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using test::runTask;

// Creates a self-signed certificate in a temporary directory and serves it with openssl until
// destroyed. The constructor throws if either step fails, so a test body runs only once the server
// accepts connections.
class SelfSignedTlsServer {
public:
    SelfSignedTlsServer()
    {
        const QString cert = dir.filePath("cert.pem");
        const QString key = dir.filePath("key.pem");
        QProcess req;
        req.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                              "-keyout", key, "-out", cert});
        if (!req.waitForFinished(30000) || req.exitCode() != 0)
            throw std::runtime_error("openssl req failed: " + req.readAllStandardError().toStdString());
        // Listening on port 0 makes the system choose a free port. The probe has to close before
        // s_server can bind the same number.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
        probe.close();
        server.start("openssl", {"s_server", "-accept", QStringLiteral("127.0.0.1:%1").arg(port), "-cert", cert, "-key",
                                 key, "-www", "-quiet"});
        if (!QTest::qWaitFor([this] { return accepts(); }, 10000))
            throw std::runtime_error("openssl s_server did not start: " + server.readAllStandardError().toStdString());
    }

    ~SelfSignedTlsServer()
    {
        server.terminate();
        server.waitForFinished(5000);
    }

    QString base() const { return QStringLiteral("https://127.0.0.1:%1").arg(port); }

    quint16 port = 0;

private:
    bool accepts() const
    {
        // A plain TCP connection is enough to tell that s_server listens; no TLS handshake is
        // tried here.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        return socket.waitForConnected(200);
    }

    test::TempDir dir;
    QProcess server;
};

// Runs a request that must fail and returns its message. There must be no status code, because the
// handshake breaks before any HTTP answer. A request that succeeds fails the test and returns an
// empty string; exceptions of other types pass through.
QString failureOf(QCoro::Task<Json> task)
{
    try {
        runTask(std::move(task));
    } catch (const BillingApiException& error) {
        EXPECT_EQ(error.statusCode(), std::nullopt);
        return error.message();
    }
    ADD_FAILURE() << "the request succeeded";
    return {};
}

TEST(BillingApiTlsPeer, AnUntrustedCertificateGivesTheTlsText)
{
    SelfSignedTlsServer tls;
    HttpClient http;

    // Both addresses name the same server, so trying the second one does not get around the
    // certificate.
    BillingApiTransport raced(http, {tls.base(), tls.base(), 10s});
    const QString get = failureOf(raced.get("/app/servers"));
    EXPECT_TRUE(get.startsWith("TLS не установлен: ")) << get.toStdString();
    // A server whose handshake failed must not be remembered as the working base.
    EXPECT_FALSE(raced.baseKnown());

    // A new transport keeps the POST independent of anything the GET left behind.
    BillingApiTransport inTurn(http, {tls.base(), tls.base(), 10s});
    const QString post = failureOf(inTurn.post("/app/login", Json::object()));
    EXPECT_TRUE(post.startsWith("TLS не установлен: ")) << post.toStdString();
}

} // namespace
} // namespace orbvane
