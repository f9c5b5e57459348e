#include "tests/core/webdav/webdav_test_fixture.h"

#include "core/files/fs_e2e_crypto.h"
#include "core/http/http_limits.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orbvane::test {
namespace {

class WebDavGet : public WebDavFixture {
protected:
    QByteArray digits() const
    {
        QByteArray out;
        for (int i = 0; i < 1000; ++i)
            out += char('0' + i % 10);
        return out;
    }
    nlohmann::json listing(const QByteArray& target)
    {
        const auto answer = request("GET", target);
        EXPECT_EQ(answer.status, 200);
        return nlohmann::json::parse(answer.body.toStdString());
    }
    static std::vector<std::string> names(const nlohmann::json& list)
    {
        std::vector<std::string> out;
        for (const auto& e : list["entries"])
            out.push_back(e["name"].get<std::string>());
        return out;
    }
};

TEST_F(WebDavGet, RangesOfAPlainFile)
{
    const auto content = digits();
    dir.write("share/d.txt", content);
    const struct {
        QByteArray range;
        int status;
        QByteArray contentRange;
        QByteArray body;
    } cases[] = {
        {"", 200, "", content},
        {"items=1-2", 200, "", content},
        {"bytes=0-", 206, "bytes 0-999/1000", content},
        {"bytes=10-14", 206, "bytes 10-14/1000", "01234"},
        {"bytes=995-5000", 206, "bytes 995-999/1000", "56789"},
        {"bytes=-3", 206, "bytes 997-999/1000", "789"},
        {"bytes=20-10", 416, "bytes */1000", ""},
        {"bytes=1000-", 416, "bytes */1000", ""},
    };
    for (const auto& c : cases) {
        Headers headers;
        if (!c.range.isEmpty())
            headers.append({"range", c.range});
        const auto answer = request("GET", "/d.txt", headers);
        EXPECT_EQ(answer.status, c.status) << c.range.toStdString();
        EXPECT_EQ(answer.header("content-range"), c.contentRange) << c.range.toStdString();
        EXPECT_EQ(answer.body, c.body) << c.range.toStdString();
        if (c.status != 416) {
            EXPECT_EQ(answer.header("accept-ranges"), "bytes");
            EXPECT_EQ(answer.header("Content-Type"), "text/plain");
        }
    }
    const auto head = request("HEAD", "/d.txt");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("Content-Length"), "1000");
    EXPECT_EQ(request("GET", "/missing.txt").status, 404);
}

// Clients resume with "If-Range" and revalidate with "If-None-Match" or
// "If-Modified-Since"; the tag and the date come with every plain answer.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

// Clients that ask for a large file and never read cost the server its
// bounded answer bytes, nothing more: the file is read only as far as the
// connection can take it (each one once held a read chunk of a megabyte
// beyond its bound). The resident size is a rough measure (allocator arenas,
// a busy machine's threads), so the clients are many and the bound generous:
// the fault grows it by 200 MiB, the bounded answers by a few.
TEST_F(WebDavGet, StalledDownloadsHoldOnlyTheirBoundedBytes)
{
    constexpr int kClients = 200;
    HttpLimits limits;
    limits.maxUnsentPerConnection = 128 * 1024;
    limits.maxUnsentTotal = 2 * 1024 * 1024;
    limits.unsentShareBeyondTotal = 16 * 1024;
    server->config().limits = limits;
    restart();
    dir.write("share/big.bin", QByteArray(16 * 1024 * 1024, 'b'));
    const qint64 before = residentBytes();
    const QByteArray get =
        "GET /big.bin HTTP/1.1\r\nHost: x\r\nAuthorization: " + basicAuth("user", QStringLiteral("sécret").toUtf8()) +
        "\r\n\r\n";
    std::vector<int> clients;
    const auto closeAll = qScopeGuard([&] {
        for (const int fd : clients)
            ::close(fd);
    });
    for (int i = 0; i < kClients; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        clients.push_back(fd);
        const int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::write(fd, get.constData(), size_t(get.size())), get.size());
        // The server accepts on this thread's loop: its queue must not fill.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // Until every download has filled what it may (the memory stops growing).
    qint64 peak = before;
    QElapsedTimer calm;
    calm.start();
    QDeadlineTimer settle(10000);
    while (calm.elapsed() < 500 && !settle.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (const qint64 now = residentBytes(); now > peak + 256 * 1024) {
            peak = now;
            calm.restart();
        }
    }
    EXPECT_LT(peak - before, 80 * 1024 * 1024) << "grew by " << (peak - before) / 1024 << " KiB";
}

// Bytes that say where they stand in the file: an answer that sends any
// of them from the wrong place shows it.
QByteArray numberedBytes(qint64 size)
{
    QByteArray out;
    out.reserve(size + 16);
    for (qint64 at = 0; out.size() < size; at += 16)
        out += QByteArray::number(at, 16).rightJustified(15, '0') + '\n';
    out.truncate(size);
    return out;
}

// A loopback client of the test's own, read by hand: it asks for PATH and
// takes its bytes only when told to, through a small receive buffer, so the
// server's answer waits in the middle of the file.
class SlowReader {
public:
    SlowReader(quint16 port, const QByteArray& get)
    {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int small = 4096;
        ::setsockopt(_fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    ::write(_fd, get.constData(), size_t(get.size())) == get.size();
    }
    ~SlowReader()
    {
        if (_fd >= 0)
            ::close(_fd);
    }
    // Reads what has come while the server's loop runs, until AT LEAST bytes
    // in all or the server closes (false then) or 20 s pass.
    bool readUntil(qint64 atLeast)
    {
        QDeadlineTimer deadline(20000);
        while (received.size() < atLeast && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            char buffer[65536];
            const ssize_t got = ::recv(_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                return false;
            if (got > 0)
                received.append(buffer, got);
        }
        return received.size() >= atLeast;
    }
    // Leaves at once: unread bytes make the kernel answer with a reset.
    void reset()
    {
        const linger now{1, 0};
        ::setsockopt(_fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        ::close(_fd);
        _fd = -1;
    }

    bool connected = false;
    QByteArray received;

private:
    int _fd = -1;
};

// The file goes from the kernel's cache to the socket; a client that drops
// the connection in the middle must neither end the process (the send has
// no "no signal" flag of its own) nor keep the server from the next one,
// and a file cut short under a running answer ends that answer broken.
TEST_F(WebDavGet, PlainFileAnswersSurviveClientsThatLeaveAndFilesCutShort)
{
    const QByteArray big = numberedBytes(32 * 1024 * 1024);
    dir.write("share/big.bin", big);
    dir.write("share/small.txt", "small");
    const QByteArray get =
        "GET /big.bin HTTP/1.1\r\nHost: x\r\nAuthorization: " + basicAuth("user", QStringLiteral("sécret").toUtf8()) +
        "\r\n\r\n";

    for (int round = 0; round < 3; ++round) {
        SlowReader leaving(port(), get);
        ASSERT_TRUE(leaving.connected);
        ASSERT_TRUE(leaving.readUntil(256 * 1024));
        EXPECT_TRUE(leaving.received.startsWith("HTTP/1.1 200 "));
        leaving.reset();
        // The server meets the reset at its next send.
        QDeadlineTimer settle(300);
        while (!settle.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(request("GET", "/small.txt").body, "small");
    }

    SlowReader cut(port(), get);
    ASSERT_TRUE(cut.connected);
    ASSERT_TRUE(cut.readUntil(256 * 1024));
    ASSERT_TRUE(QFile::resize(dir.filePath("share/big.bin"), 1024 * 1024));
    EXPECT_FALSE(cut.readUntil(qint64(big.size()) + 1024)) << "the whole answer came";
    // The bytes up to the file's new end are the file's. Those past it that
    // the kernel still held for the socket refer to the file's pages, not to
    // a copy: the cut may have cleared them, so they are not checked.
    const QByteArray body = cut.received.mid(cut.received.indexOf("\r\n\r\n") + 4);
    EXPECT_LT(body.size(), big.size());
    EXPECT_EQ(body.left(1024 * 1024), big.left(std::min<qsizetype>(body.size(), 1024 * 1024)));

    // A file put in the name's place (the usual way to replace one) leaves
    // the answer that has begun with the file it opened, whole.
    dir.write("share/big.bin", big);
    SlowReader swapped(port(), get);
    ASSERT_TRUE(swapped.connected);
    ASSERT_TRUE(swapped.readUntil(256 * 1024));
    dir.write("share/next.bin", QByteArray(big.size(), 'n'));
    ASSERT_EQ(::rename(QFile::encodeName(dir.filePath("share/next.bin")).constData(),
                       QFile::encodeName(dir.filePath("share/big.bin")).constData()),
              0);
    const qsizetype head = swapped.received.indexOf("\r\n\r\n") + 4;
    ASSERT_TRUE(swapped.readUntil(head + big.size()));
    EXPECT_TRUE(swapped.received.mid(head) == big);
    EXPECT_EQ(request("GET", "/small.txt").body, "small");
}

// Answers that leave from the kernel's cache share the connection with
// answers queued in the process: pipelined requests for both, a HEAD and a
// 304 among them, come back whole, each in its place, and the connection
// stays open after each of them.
TEST_F(WebDavGet, FileAnswersKeepTheirOrderOnAKeptAliveConnection)
{
    const QByteArray big = numberedBytes(6 * 1024 * 1024 + 123);
    dir.write("share/big.bin", big);
    dir.write("share/small.txt", "small");
    const QByteArray auth = basicAuth("user", QStringLiteral("sécret").toUtf8());
    const QByteArray etag = request("HEAD", "/big.bin").header("ETag");
    const struct {
        QByteArray method;
        QByteArray target;
        QByteArray extra;
        int status;
        QByteArray body;
    } asks[] = {
        {"GET", "/small.txt", "", 200, "small"},
        {"GET", "/big.bin", "", 200, big},
        {"HEAD", "/big.bin", "", 200, ""},
        {"GET", "/big.bin", "Range: bytes=1000001-3000000\r\n", 206, big.mid(1000001, 2000000)},
        {"GET", "/big.bin", "If-None-Match: " + etag + "\r\n", 304, ""},
        {"GET", "/big.bin", "Range: bytes=-77\r\n", 206, big.right(77)},
        {"GET", "/small.txt", "", 200, "small"},
    };
    QByteArray pipeline;
    for (const auto& ask : asks)
        pipeline += ask.method + ' ' + ask.target + " HTTP/1.1\r\nHost: x\r\nAuthorization: " + auth + "\r\n" +
                    ask.extra + "\r\n";
    runBlockingClient(port(), [&](QTcpSocket& socket) {
        socket.write(pipeline);
        socket.waitForBytesWritten(20000);
        for (const auto& ask : asks) {
            const auto answer = readRawResponse(socket, ask.method == "HEAD" || ask.status == 304);
            const std::string label = (ask.method + ' ' + ask.target + ' ' + ask.extra).toStdString();
            EXPECT_EQ(answer.status, ask.status) << label;
            EXPECT_TRUE(answer.body == ask.body) << label << ": " << answer.body.size() << " bytes";
            if (ask.method == "HEAD")
                EXPECT_EQ(answer.header("Content-Length"), QByteArray::number(big.size()));
        }
        EXPECT_EQ(socket.state(), QAbstractSocket::ConnectedState);
    });
}

TEST_F(WebDavGet, ConditionalRequestsOfAPlainFile)
{
    const auto content = digits();
    dir.write("share/d.txt", content);
    const auto first = request("HEAD", "/d.txt");
    const QByteArray etag = first.header("ETag");
    const QByteArray date = first.header("Last-Modified");
    ASSERT_TRUE(etag.startsWith('"') && etag.endsWith('"')) << etag.toStdString();
    ASSERT_FALSE(date.isEmpty());
    EXPECT_EQ(request("GET", "/d.txt").header("ETag"), etag);
    const struct {
        const char* name;
        Headers headers;
        int status;
        QByteArray body;
    } cases[] = {
        {"same tag", {{"If-None-Match", etag}}, 304, ""},
        {"weak form of the tag", {{"If-None-Match", "W/" + etag}}, 304, ""},
        {"tag among others", {{"If-None-Match", "\"x\", " + etag}}, 304, ""},
        {"star", {{"If-None-Match", "*"}}, 304, ""},
        {"other tag", {{"If-None-Match", "\"x\""}}, 200, content},
        {"other tag wins over the date", {{"If-None-Match", "\"x\""}, {"If-Modified-Since", date}}, 200, content},
        {"not modified since", {{"If-Modified-Since", date}}, 304, ""},
        {"modified since", {{"If-Modified-Since", "Sun, 06 Nov 1994 08:49:37 GMT"}}, 200, content},
        {"unreadable date", {{"If-Modified-Since", "yesterday"}}, 200, content},
        {"range with the tag", {{"range", "bytes=10-14"}, {"If-Range", etag}}, 206, "01234"},
        {"range with the date", {{"range", "bytes=10-14"}, {"If-Range", date}}, 206, "01234"},
        {"range of a changed file", {{"range", "bytes=10-14"}, {"If-Range", "\"old\""}}, 200, content},
        {"range with a weak tag", {{"range", "bytes=10-14"}, {"If-Range", "W/" + etag}}, 200, content},
        {"range with an old date",
         {{"range", "bytes=10-14"}, {"If-Range", "Sun, 06 Nov 1994 08:49:37 GMT"}},
         200,
         content},
    };
    for (const auto& c : cases) {
        const auto answer = request("GET", "/d.txt", c.headers);
        EXPECT_EQ(answer.status, c.status) << c.name;
        EXPECT_EQ(answer.body, c.body) << c.name;
        EXPECT_EQ(answer.header("ETag"), etag) << c.name;
    }
    EXPECT_EQ(request("HEAD", "/d.txt", {{"If-None-Match", etag}}).status, 304);
    dir.write("share/d.txt", content + "more");
    EXPECT_NE(request("HEAD", "/d.txt").header("ETag"), etag);
    EXPECT_EQ(request("GET", "/d.txt", {{"If-None-Match", etag}}).status, 200);
}

TEST_F(WebDavGet, EncryptedBodiesAndRangesDecryptOnTheirOwn)
{
    const auto content = digits();
    dir.write("share/d.bin", content);
    const auto cipher = FsE2eCrypto::derive(QStringLiteral("sécret"));
    const auto whole = request("GET", "/d.bin?enc=1");
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.header("X-Orbvane-Enc"), "1");
    EXPECT_EQ(whole.body.size(), 1016);
    EXPECT_EQ(cipher->decrypt(whole.body), content);
    const auto part = request("GET", "/d.bin?enc=1", {{"range", "bytes=100-199"}});
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.header("content-range"), "bytes 100-199/1000");
    EXPECT_EQ(part.body.size(), 116);
    EXPECT_EQ(cipher->decrypt(part.body), content.mid(100, 100));
    EXPECT_NE(request("GET", "/d.bin?enc=1").body.left(16), whole.body.left(16));
    EXPECT_EQ(request("GET", "/d.bin?enc=1", {{"range", "bytes=9-3"}}).status, 416);

    server->config().password.clear();
    restart();
    const auto plain = rawRequest(port(), "GET", "/d.bin?enc=1", {{"Authorization", basicAuth("user", "")}});
    EXPECT_EQ(plain.body, content);
    EXPECT_FALSE(plain.hasHeader("X-Orbvane-Enc"));
}

TEST_F(WebDavGet, JsonListingSortsAndPages)
{
    dir.write("share/b.txt", QByteArray(30, 'b'));
    dir.write("share/A.txt", QByteArray(10, 'a'));
    dir.write("share/c.txt", QByteArray(20, 'c'));
    dir.write("share/.hidden", "h");
    QDir().mkpath(dir.filePath("share/Корзина"));
    QDir().mkpath(dir.filePath("share/zdir"));
    QDir().mkpath(dir.filePath("share/adir"));
    using Names = std::vector<std::string>;
    const struct {
        QByteArray query;
        Names names;
    } cases[] = {
        {"", {"adir", "zdir", "A.txt", "b.txt", "c.txt", "Корзина"}},
        {"&dir=desc", {"zdir", "adir", "c.txt", "b.txt", "A.txt", "Корзина"}},
        {"&sort=size", {"adir", "zdir", "A.txt", "c.txt", "b.txt", "Корзина"}},
        {"&sort=size&dir=desc", {"zdir", "adir", "b.txt", "c.txt", "A.txt", "Корзина"}},
        {"&sort=bogus", {"adir", "zdir", "A.txt", "b.txt", "c.txt", "Корзина"}},
        {"&offset=2&limit=2", {"A.txt", "b.txt"}},
        {"&limit=0", {"adir", "zdir", "A.txt", "b.txt", "c.txt", "Корзина"}},
        {"&offset=50", {}},
        {"&offset=-5&limit=1", {"adir"}},
        {"&offset=4&limit=9223372036854775807", {"c.txt", "Корзина"}},
    };
    for (const auto& c : cases) {
        const auto list = listing("/?json=1" + c.query);
        EXPECT_EQ(names(list), c.names) << c.query.toStdString();
        EXPECT_EQ(list["total"], 6) << c.query.toStdString();
        EXPECT_EQ(list["limit"], c.names.size()) << c.query.toStdString();
    }
    const auto sub = request("GET", "/adir/?json=1");
    EXPECT_EQ(sub.header("cache-control"), "no-store");
    EXPECT_EQ(nlohmann::json::parse(sub.body.toStdString())["path"], "/adir/");
    const auto top = listing("/?json=1&limit=1");
    EXPECT_EQ(top["path"], "/");
    EXPECT_EQ(top["entries"][0], (nlohmann::json{{"name", "adir"}, {"dir", true}, {"size", 0}, {"href", "/adir/"}}));
    const auto named = listing("/?json=1&sort=size&limit=1&offset=2");
    EXPECT_EQ(named["entries"][0]["size"], 10);
    EXPECT_EQ(named["entries"][0]["href"], "/A.txt");
}

TEST_F(WebDavGet, ZipOfAFolder)
{
    dir.write("share/Фото/a.txt", "alpha");
    dir.write("share/Фото/sub/b.txt", "beta");
    dir.write("share/Фото/sub/.orbvane-upload-1a2b.part", "half an upload");
    const auto zipFolders = [] { return QDir(QDir::tempPath()).entryList({"orbvane_zip*"}, QDir::Dirs).size(); };
    const auto before = zipFolders();
    const auto answer = request("GET", "/%D0%A4%D0%BE%D1%82%D0%BE/?zip=1");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.header("Content-Type"), "application/zip");
    EXPECT_EQ(answer.header("Content-Disposition"),
              "attachment; filename=\"____.zip\"; filename*=UTF-8''%D0%A4%D0%BE%D1%82%D0%BE.zip");
    const QString zipPath = outside.write("got.zip", answer.body);
    QProcess python;
    python.start("python3", {"-c",
                             "import sys,zipfile;z=zipfile.ZipFile(sys.argv[1]);"
                             "print(sorted(n for n in z.namelist() if not n.endswith('/')));"
                             "print(z.read('sub/b.txt').decode())",
                             zipPath});
    ASSERT_TRUE(python.waitForFinished(20000));
    EXPECT_EQ(python.readAllStandardOutput(), "['a.txt', 'sub/b.txt']\nbeta\n");
    EXPECT_EQ(request("GET", "/?zip=1").header("Content-Disposition"),
              "attachment; filename=\"files.zip\"; filename*=UTF-8''files.zip");
    EXPECT_EQ(zipFolders(), before);
}

TEST_F(WebDavGet, ThumbnailsScaleWideImagesAndFallBackToTheFile)
{
    const auto writeImage = [&](const QString& name, int width) {
        QImage image(width, width / 2, QImage::Format_RGB32);
        image.fill(Qt::red);
        image.save(dir.filePath("share/" + name), "PNG");
    };
    writeImage("wide.png", 2000);
    writeImage("small.png", 600);
    dir.write("share/fake.jpg", "not an image");
    const struct {
        QByteArray target;
        int width;
    } cases[] = {{"/wide.png?thumb=1", 720}, {"/wide.png?thumb=2", 1600}, {"/small.png?thumb=1", 600}};
    for (const auto& c : cases) {
        const auto answer = request("GET", c.target);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.header("Content-Type"), "image/jpeg");
        EXPECT_EQ(answer.header("cache-control"), "private, max-age=86400");
        QBuffer buffer;
        buffer.setData(answer.body);
        QImageReader reader(&buffer);
        EXPECT_EQ(reader.format(), "jpeg");
        EXPECT_EQ(reader.read().width(), c.width) << c.target.toStdString();
    }
    const auto fallback = request("GET", "/fake.jpg?thumb=1");
    EXPECT_EQ(fallback.status, 200);
    EXPECT_EQ(fallback.body, "not an image");
    EXPECT_EQ(fallback.header("Content-Type"), "image/jpeg");
    EXPECT_FALSE(fallback.hasHeader("cache-control"));
    dir.write("share/t.txt", "text");
    EXPECT_EQ(request("GET", "/t.txt?thumb=1").body, "text");
}

// The file is opened and checked once. Here every CPU worker is held, so
// the decode waits while the name is swapped for a link that leads out of
// the share; what is served is still the file that was opened (the decode
// fails, and the fallback sends that file, not the link's target).
TEST_F(WebDavGet, ThumbnailServesTheFileItOpenedWhenTheNameIsSwapped)
{
    dir.write("share/pic.jpg", "not really an image");
    const QString secret = outside.write("secret.txt", "outside the share");
    QSemaphore gate;
    std::atomic<int> held = 0;
    const int workers = executors.cpuPool().maxThreadCount();
    struct Release {
        QSemaphore& gate;
        int workers;
        ~Release() { gate.release(workers); }
    } release{gate, workers};
    for (int i = 0; i < workers; ++i)
        (void)executors.runCpu([&] {
            ++held;
            gate.tryAcquire(1, 20000);
        });
    QDeadlineTimer allHeld(5000);
    while (held < workers && !allHeld.hasExpired())
        QThread::msleep(5);
    ASSERT_EQ(held, workers);
    RawHttpResponse answer;
    runBlockingClient(port(), [&](QTcpSocket& socket) {
        socket.write("GET /pic.jpg?thumb=1 HTTP/1.1\r\nHost: x\r\nAuthorization: " +
                     basicAuth("user", QStringLiteral("sécret").toUtf8()) + "\r\n\r\n");
        socket.waitForBytesWritten(5000);
        // Time for the server to read the request and queue the decode.
        QThread::msleep(300);
        QFile::rename(dir.filePath("share/pic.jpg"), dir.filePath("share/moved.jpg"));
        QFile::link(secret, dir.filePath("share/pic.jpg"));
        gate.release(workers);
        answer = readRawResponse(socket);
    });
    release.workers = 0;
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "not really an image");
    EXPECT_EQ(request("GET", "/pic.jpg?thumb=1").status, 404);
    EXPECT_EQ(request("GET", "/pic.jpg").status, 404);
}

TEST_F(WebDavGet, RemuxStreamsTheToolsOutput)
{
    // A stand-in for ffmpeg: prints its arguments and its input, then a
    // large body.
    const QString tool = outside.write("ffmpeg", "#!/bin/sh\necho \"$@\"\ncat\nhead -c 3000000 /dev/zero\n");
    QFile::setPermissions(tool, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    server->config().ffmpegPath = tool;
    dir.write("share/v.mkv", "matroska");
    dir.write("share/v.mp4", "mp4");
    const auto answer = request("GET", "/v.mkv?remux=1");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.header("Content-Type"), "video/mp4");
    EXPECT_EQ(answer.header("accept-ranges"), "none");
    EXPECT_EQ(answer.header("cache-control"), "no-store");
    // The tool reads the opened file on its standard input and may open
    // nothing else.
    const QByteArray args = "-hide_banner -loglevel error -protocol_whitelist pipe -i pipe:0 -c copy -movflags "
                            "frag_keyframe+empty_moov+default_base_moof -f mp4 pipe:1\nmatroska";
    EXPECT_TRUE(answer.body.startsWith(args)) << answer.body.left(200).toStdString();
    EXPECT_EQ(answer.body.size(), args.size() + 3000000);
    // A playlist under a video's name would have the tool read other files.
    for (const QByteArray playlist : {"#EXTM3U\n/etc/hostname\n", "ffconcat version 1.0\nfile ../../x.mkv\n"}) {
        dir.write("share/list.mkv", playlist);
        EXPECT_EQ(request("GET", "/list.mkv?remux=1").body, playlist);
    }
    EXPECT_EQ(request("HEAD", "/v.mkv?remux=1").status, 200);
    EXPECT_EQ(request("GET", "/v.mp4?remux=1").body, "mp4");
    server->config().ffmpegPath = outside.filePath("missing");
    EXPECT_EQ(request("GET", "/v.mkv?remux=1").body, "matroska");
}

TEST_F(WebDavGet, RemuxToolIsHeldWhileTheClientDoesNotRead)
{
    // The stand-in itself (one process, like ffmpeg) writes 64 MiB, far
    // more than may wait in memory, then leaves a mark: the mark appears
    // only if its output was taken without bound.
    const QString done = outside.filePath("done");
    const QString pidFile = outside.filePath("pid");
    const QString tool = outside.write("ffmpeg", "#!/bin/sh\necho $$ > '" + pidFile.toUtf8() +
                                                     "'\ni=0\nwhile [ $i -lt 1024 ]; do printf '%65536s' ''; "
                                                     "i=$((i+1)); done\ntouch '" +
                                                     done.toUtf8() + "'\n");
    QFile::setPermissions(tool, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    server->config().ffmpegPath = tool;
    dir.write("share/v.mkv", "matroska");
    const QByteArray auth = basicAuth("user", QStringLiteral("sécret").toUtf8());
    runBlockingClient(port(), [&](QTcpSocket& socket) {
        socket.setReadBufferSize(64 * 1024);
        socket.write("GET /v.mkv?remux=1 HTTP/1.1\r\nHost: x\r\nAuthorization: " + auth + "\r\n\r\n");
        ASSERT_TRUE(socket.waitForReadyRead(5000));
        QThread::msleep(1500);
        EXPECT_FALSE(QFile::exists(done));
        socket.abort();
    });
    // Once the client has gone, the tool is stopped and reaped without the
    // loop waiting for it.
    const pid_t toolPid = static_cast<pid_t>(QString::fromLatin1(outside.read("pid")).trimmed().toInt());
    ASSERT_GT(toolPid, 0);
    QDeadlineTimer deadline(5000);
    while (::kill(toolPid, 0) == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_NE(::kill(toolPid, 0), 0);
    EXPECT_FALSE(QFile::exists(done));
}

TEST_F(WebDavGet, FolderWithoutSwitchesIsTheBrowserPage)
{
    QDir().mkpath(dir.filePath("share/sub"));
    const auto page = request("GET", "/sub/");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(page.header("cache-control"), "no-store, no-cache, must-revalidate");
    EXPECT_EQ(page.header("pragma"), "no-cache");
    EXPECT_TRUE(page.body.contains("<!DOCTYPE html>"));
    const auto head = request("HEAD", "/sub/");
    EXPECT_EQ(head.header("Content-Length").toLongLong(), page.body.size());
}

} // namespace
} // namespace orbvane::test
