// HttpClient uploads of one body size after another, over the network
// access manager and over the direct path, into a loopback server on its
// own thread that reads and drops what it gets. MB/s per size for both.
// Loopback shows what each path costs per body and per byte; both keep
// their connections between bodies.
// Usage: orbvane-bench-http-upload [TOTAL_MB]   (256 unless told)
#include "core/net/http_client.h"
#include "core/util/wait_for_task.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <cstdio>
#include <limits>
#include <memory>

using namespace orbvane;

namespace {

// Reads each request whole and answers 201 without a body, keeping the
// connection open for the next.
class DroppingServer : public QTcpServer {
public:
    // Takes all waiting connections on each signal, as several may have arrived by then. With the
    // server as context object, the handler runs on the thread the server has been moved to.
    DroppingServer()
    {
        connect(this, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection())
                serve(socket);
        });
    }

private:
    // Where a connection stands: a negative count means the request head is still being read, a
    // positive one is the number of body bytes to come, and zero means the answer is due.
    struct Exchange {
        QByteArray head;
        qint64 left = -1;
    };

    void serve(QTcpSocket* socket)
    {
        // As the app's own server does.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Shared because the handler outlives this call; the state goes when the socket and its
        // connections do.
        auto exchange = std::make_shared<Exchange>();
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QIODevice::readyRead, socket, [socket, exchange] {
            // One signal can bring the end of a head together with part of a body, so the loop
            // goes on until the socket has nothing more to give. After an answer it looks for the
            // next head and returns when there is none yet.
            for (;;) {
                if (exchange->left < 0) {
                    // Pieces are collected, so a blank line split between two reads is still
                    // found.
                    exchange->head += socket->read(64 * 1024);
                    const qsizetype end = exchange->head.indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    exchange->left = 0;
                    // Without a Content-Length line the count stays 0 and the answer follows at
                    // once. The 15 skipped characters are the header's name and its colon.
                    for (const QByteArray& line : exchange->head.left(end).split('\n'))
                        if (line.toLower().startsWith("content-length:"))
                            exchange->left = line.mid(15).trimmed().toLongLong();
                    // The read may have taken body bytes too: with a head of 120 bytes in a read
                    // of 65536, 65416 belong to the body, leaving 983160 of 1 MiB. This relies on
                    // the client sending nothing past the body before the answer, which upload()
                    // ensures by awaiting each request.
                    exchange->left -= exchange->head.size() - (end + 4);
                    exchange->head.clear();
                }
                if (exchange->left > 0) {
                    const QByteArray part = socket->read(exchange->left);
                    if (part.isEmpty())
                        return;
                    exchange->left -= part.size();
                    continue;
                }
                socket->write("HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n");
                exchange->left = -1;
            }
        });
    }
};

// The address and the body are taken by value, so the coroutine holds its own copies across
// suspensions. The client is only referenced and must outlive the task; measure() waits for it.
QCoro::Task<void> upload(HttpClient& client, QUrl url, QByteArray body, int times)
{
    for (int i = 0; i < times; ++i) {
        HttpClientRequest request{.method = "PUT", .url = url};
        // Gives the request a new device that starts at the first byte. QByteArray shares its
        // data, so the body is not copied for each upload.
        request.body = HttpDeviceBody{[body]() -> std::unique_ptr<QIODevice> {
            auto buffer = std::make_unique<QBuffer>();
            buffer->setData(body);
            buffer->open(QIODevice::ReadOnly);
            return buffer;
        }};
        request.throwOnHttpError = true;
        auto sending = client.send(std::move(request));
        co_await sending;
    }
}

double measure(HttpClient& client, const QUrl& url, qint64 size, qint64 total)
{
    const QByteArray body(size, 'u');
    // Every size moves about the same amount of data: with 256 MiB that is 4096 bodies of 64 KiB
    // or 4 of 64 MiB. A total below the body size still sends one.
    const int times = int(std::max<qint64>(1, total / size));
    QElapsedTimer clock;
    clock.start();
    waitForTask(upload(client, url, body, times));
    // Counts the bytes of the bodies really sent, not the requested total. The lower bound on the
    // time rules out a division by zero.
    return static_cast<double>(size) * times / 1e6 / std::max(static_cast<double>(clock.nsecsElapsed()) / 1e9, 1e-9);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 total = (argc > 1 ? QByteArray(argv[1]).toLongLong() : 256) * 1024 * 1024;

    QThread serverThread;
    // Has no parent, because an object with a parent cannot be moved to another thread.
    auto* server = new DroppingServer;
    server->moveToThread(&serverThread);
    serverThread.start();
    quint16 port = 0;
    // A socket server has to be used on its own thread. The call blocks until the lambda is done,
    // so the port is written before the address is built from it; asking for port 0 lets the
    // system choose a free one.
    QMetaObject::invokeMethod(
        server, [&] { server->listen(QHostAddress::LocalHost, 0) ? port = server->serverPort() : 0; },
        Qt::BlockingQueuedConnection);
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/upload").arg(port));

    HttpClient managed;
    // The two ends of the threshold's range hold each client to one path, whatever the body size.
    managed.setDirectBodyThreshold(std::numeric_limits<qint64>::max());
    HttpClient direct;
    direct.setDirectBodyThreshold(0);
    std::printf("%10s %14s %14s\n", "body KiB", "manager MB/s", "direct MB/s");
    for (const qint64 size :
         {64LL << 10, 256LL << 10, 1LL << 20, 2LL << 20, 4LL << 20, 8LL << 20, 16LL << 20, 64LL << 20}) {
        const double viaManager = measure(managed, url, size, total);
        const double viaSocket = measure(direct, url, size, total);
        std::printf("%10lld %14.1f %14.1f\n", size >> 10, viaManager, viaSocket);
    }
    // The server is deleted on its own thread while that thread's loop still runs; after quit()
    // this blocking call would never be served. The wait below is needed because a QThread must
    // not be destroyed while running.
    QMetaObject::invokeMethod(
        server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    return 0;
}
