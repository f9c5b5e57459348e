// Reads one large file from webdav-serve (the devtool's file server, in its
// own process) three ways in the same run: directly with a plain GET,
// through the gallery's media proxy passing the body through, and through
// the proxy decrypting the end-to-end encrypted form. The proxy serves on
// its own thread, as in the app; the reader is this program's main thread,
// as a player reads on threads of its own. The three take turns
// for ROUNDS rounds, so that a burst of other load on the machine hits them
// alike; each way's rate is the median of its rounds. Prints MB/s of each
// round and the medians, the proxy's shares of the direct rate, and how far
// this process's resident memory rose above its level before the proxy ran.
// Goals: plain proxy >= 70 % and decrypting proxy >= 40 % of the direct
// rate; resident memory growth < 32 MiB.
// Usage: orbvane-bench-media-proxy-vs-direct [SIZE_MB [ROUNDS]]   (256, 5)
#include "core/net/http_body_sink.h"
#include "core/net/http_client.h"
#include "core/util/allocator_tuning.h"
#include "core/util/wait_for_task.h"
#include "core/webdavclient/media_decrypt_proxy.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <vector>

using namespace orbvane;

namespace {

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

// Counts the body and drops it.
class CountingSink : public HttpBodySink {
public:
    void begin(const HttpClientResponse&) override {}
    QCoro::Task<void> write(QByteArray piece) override
    {
        bytes += piece.size();
        co_return;
    }
    qint64 bytes = 0;
};

// CPU time of this process (the reader and the proxy), user and system.
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Reading {
    double mbPerSecond = 0;
    qint64 bytes = 0;
    double cpuMsPerMiB = 0; // this process's CPU time per MiB read
};

Reading readAll(HttpClient& client, const QString& url, const QByteArray& authorization)
{
    auto sink = std::make_shared<CountingSink>();
    HttpClientRequest request{.method = "GET", .url = QUrl(url)};
    if (!authorization.isEmpty())
        request.headers.set("Authorization", authorization);
    request.bodySink = sink;
    request.directAnswer = true;
    request.throwOnHttpError = true;
    request.timeout = std::chrono::minutes(2);
    QElapsedTimer clock;
    const double cpuBefore = processCpuSeconds();
    clock.start();
    waitForTask(client.send(std::move(request)));
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const double mib = double(sink->bytes) / (1024.0 * 1024.0);
    return {mib / seconds, sink->bytes, mib > 0 ? (processCpuSeconds() - cpuBefore) * 1000.0 / mib : 0};
}

double median(std::vector<double> rates)
{
    std::sort(rates.begin(), rates.end());
    return rates[rates.size() / 2];
}

void writeSample(const QString& path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < block.size(); ++i)
        block[i] = char((i * 2654435761u) >> 24);
    for (qint64 left = bytes; left > 0; left -= block.size())
        file.write(block.constData(), qMin<qint64>(block.size(), left));
}

} // namespace

int main(int argc, char** argv)
{
    // As the app and the devtool set it up: measured with the allocator's
    // defaults, the proxy's megabyte pieces land on fresh pages each time.
    keepFreedMemoryForReuse();
    QCoreApplication app(argc, argv);
    const qint64 sizeMb = argc > 1 ? QByteArray(argv[1]).toLongLong() : 256;
    const int rounds = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 5;
    QTemporaryDir root;
    writeSample(root.filePath(QStringLiteral("v.bin")), sizeMb * 1024 * 1024);

    QProcess server;
    server.setProgram(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("orbvane-devtool")));
    server.setArguments({QStringLiteral("--prefs"), root.filePath(QStringLiteral("prefs.json")),
                         QStringLiteral("webdav-serve"), QStringLiteral("--root"), root.path(),
                         QStringLiteral("--user"), QStringLiteral("u"), QStringLiteral("--pass"), QStringLiteral("p"),
                         QStringLiteral("--port"), QStringLiteral("0")});
    server.start();
    if (!server.waitForReadyRead(60000))
        qFatal("webdav-serve did not start: %s", server.readAllStandardError().constData());
    const QRegularExpressionMatch listening =
        QRegularExpression(QStringLiteral("listening on (http://[0-9.]+:[0-9]+/)"))
            .match(QString::fromUtf8(server.readLine()));
    if (!listening.hasMatch())
        qFatal("webdav-serve printed no address");
    const QString url = listening.captured(1) + QStringLiteral("v.bin");
    const QByteArray auth = "Basic dTpw"; // u:p

    HttpClient client;
    readAll(client, url, auth); // warms the page cache and the connection

    const qint64 before = residentKiB();
    qint64 peak = before;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&peak] { peak = qMax(peak, residentKiB()); });
    sampler.start(20);

    // Under a header name the proxy does not look its cipher up by, the
    // same credentials go upstream and the body passes through as it is.
    MediaDecryptProxy plainProxy;
    waitForTask(plainProxy.start({{QStringLiteral("AUTHORIZATION"), QString::fromLatin1(auth)}}));
    MediaDecryptProxy decrypting;
    waitForTask(decrypting.start({{QStringLiteral("Authorization"), QString::fromLatin1(auth)}}));

    const qint64 expected = sizeMb * 1024 * 1024;
    std::vector<double> direct;
    std::vector<double> plain;
    std::vector<double> decrypted;
    for (int round = 1; round <= rounds; ++round) {
        const Reading d = readAll(client, url, auth);
        const Reading p = readAll(client, plainProxy.localUrlFor(url), {});
        const Reading e = readAll(client, decrypting.localUrlFor(url), {});
        if (d.bytes != expected || p.bytes != expected || e.bytes != expected)
            qFatal("short read: %lld %lld %lld of %lld", d.bytes, p.bytes, e.bytes, expected);
        std::printf("round %d: direct %.1f, proxy %.1f, decrypting %.1f MB/s; CPU %.2f, %.2f, %.2f ms/MiB\n", round,
                    d.mbPerSecond, p.mbPerSecond, e.mbPerSecond, d.cpuMsPerMiB, p.cpuMsPerMiB, e.cpuMsPerMiB);
        direct.push_back(d.mbPerSecond);
        plain.push_back(p.mbPerSecond);
        decrypted.push_back(e.mbPerSecond);
    }
    plainProxy.dispose();
    decrypting.dispose();
    sampler.stop();
    peak = qMax(peak, residentKiB());

    server.terminate();
    server.waitForFinished(10000);

    const double directRate = median(direct);
    const double plainRate = median(plain);
    const double decryptedRate = median(decrypted);
    std::printf("file: %lld MiB from webdav-serve on loopback, median of %d rounds\n", sizeMb, rounds);
    std::printf("direct GET:         %8.1f MB/s\n", directRate);
    std::printf("proxy, plain:       %8.1f MB/s  (%.0f %% of direct; goal >= 70 %%)\n", plainRate,
                100.0 * plainRate / directRate);
    std::printf("proxy, decrypting:  %8.1f MB/s  (%.0f %% of direct; goal >= 40 %%)\n", decryptedRate,
                100.0 * decryptedRate / directRate);
    std::printf("resident growth:    %8.1f MiB (goal < 32 MiB)\n", double(peak - before) / 1024.0);
    return 0;
}
