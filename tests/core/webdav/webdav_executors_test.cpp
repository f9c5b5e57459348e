// Where the server's blocking work runs: on the executors it was given,
// never on the event loop or the process-wide pool; PROPFIND listings read
// off the loop come back whole and in order.
#include "tests/core/webdav/webdav_test_fixture.h"

#include "core/webdav/propfind_listing.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <QSemaphore>
#include <QThreadPool>
#include <QUrl>

#include <nlohmann/json.hpp>

namespace orbvane::test {
namespace {

using WebDavExecutors = WebDavFixture;

TEST_F(WebDavExecutors, ServesWhileTheProcessWidePoolIsBusy)
{
    // Every thread of the global pool blocks until the requests are done:
    // a request that needs it would wait for ever.
    QThreadPool* global = QThreadPool::globalInstance();
    // The gate starts with no permits, so each job blocks in `acquire()`. The jobs hold it by
    // reference, so it has to outlive them.
    QSemaphore gate;
    const int threads = global->maxThreadCount();
    for (int i = 0; i < threads; ++i)
        global->start([&gate] { gate.acquire(); });
    dir.write("share/docs/a.txt", "alpha");
    dir.write("share/docs/sub/b.txt", "beta");

    const QByteArray upload(3 * 1024 * 1024 + 17, 'u');
    EXPECT_EQ(request("PUT", "/docs/up.bin", {}, upload).status, 201);
    const auto zip = request("GET", "/docs/?zip=1");
    EXPECT_EQ(zip.status, 200);
    EXPECT_TRUE(zip.body.startsWith("PK"));
    const auto listing = request("GET", "/docs/?json=1");
    EXPECT_EQ(listing.status, 200);
    // `a.txt`, the folder `sub` and `up.bin`, so the PUT has to come first. `b.txt` lies one level
    // down and isn't counted.
    EXPECT_EQ(nlohmann::json::parse(listing.body.toStdString())["total"], 3);
    const auto propfind = request("PROPFIND", "/docs/", {{"Depth", "1"}});
    EXPECT_EQ(propfind.status, 207);
    // With Depth 1 the folder itself is listed too: one response for `/docs/` and three for its
    // children.
    EXPECT_EQ(propfind.body.count("<D:response>"), 4);

    // One permit per blocked job. `waitForDone` then keeps `gate` alive until the last job has
    // left `acquire()`.
    gate.release(threads);
    global->waitForDone();
    EXPECT_EQ(dir.read("share/docs/up.bin"), upload);
}

// The listing is sent on a raw socket and left unanswered while a second connection gets its
// reply; only then are the pool's threads let go and the listing read.
TEST_F(WebDavExecutors, ListingsWaitForTheIoPoolWhileTheLoopServesOthers)
{
    dir.write("share/docs/a.txt", "alpha");
    const QByteArray auth = basicAuth("user", QStringLiteral("sécret").toUtf8());
    const QByteArray listings[] = {
        "PROPFIND /docs/ HTTP/1.1\r\nHost: x\r\nDepth: 1\r\nAuthorization: " + auth + "\r\n\r\n",
        "GET /docs/?json=1 HTTP/1.1\r\nHost: x\r\nAuthorization: " + auth + "\r\n\r\n",
    };
    for (const auto& listing : listings) {
        SCOPED_TRACE(listing.left(listing.indexOf(' ')).toStdString());
        // Every thread of the I/O pool is held: a listing read there waits,
        // one read on the loop would be answered at once.
        QSemaphore gate;
        const int threads = executors.ioPool().maxThreadCount();
        for (int i = 0; i < threads; ++i)
            executors.ioPool().start([&gate] { gate.acquire(); });
        runBlockingClient(port(), [&](QTcpSocket& socket) {
            socket.write(listing);
            ASSERT_TRUE(socket.waitForBytesWritten(5000));
            const auto other = rawRequest(port(), "OPTIONS", "/", {{"Authorization", auth}});
            EXPECT_EQ(other.status, 200);
            // Has to be checked before the release: silence for 200 ms, while OPTIONS was already
            // answered, shows the listing is waiting for a pool thread.
            EXPECT_FALSE(socket.waitForReadyRead(200));
            gate.release(threads);
            const auto answer = readRawResponse(socket);
            // 207 is the answer to PROPFIND, 200 the one to the JSON listing; both go through this
            // same body.
            EXPECT_TRUE(answer.status == 207 || answer.status == 200) << answer.status;
            EXPECT_TRUE(answer.body.contains("a.txt"));
        });
        // `gate` belongs to this pass of the loop, so its jobs must be finished before it is
        // destroyed and the next pass fills the pool again.
        executors.ioPool().waitForDone();
    }
}

struct ListedEntry {
    QString href;
    QString name;
    QByteArray hash;
    bool folder = false;
};

// Matches text rather than parsing XML. The tail after `displayname` is searched for the
// collection mark and the hash, so both must follow the name, and a line break inside a response
// would stop it matching. Names and hrefs are returned still escaped.
QList<ListedEntry> parseMultistatus(const QByteArray& body)
{
    static const QRegularExpression response(
        "<D:response><D:href>([^<]*)</D:href>.*?<D:displayname>([^<]*)</D:displayname>(.*?)</D:response>");
    static const QRegularExpression hash("<n:contenthash>([0-9a-f]+)</n:contenthash>");
    QList<ListedEntry> out;
    auto it = response.globalMatch(QString::fromUtf8(body));
    while (it.hasNext()) {
        const auto match = it.next();
        ListedEntry entry;
        entry.href = match.captured(1);
        entry.name = match.captured(2);
        entry.folder = match.captured(3).contains(QLatin1String("<D:collection/>"));
        const auto hashMatch = hash.match(match.captured(3));
        if (hashMatch.hasMatch())
            entry.hash = hashMatch.captured(1).toLatin1();
        out.append(entry);
    }
    return out;
}

TEST_F(WebDavExecutors, PropfindOfAFolderOfManyBatchesListsEachEntryOnceWithItsOwnHash)
{
    // Two full batches and a part, with files, folders and hidden names.
    const int files = 2 * PropfindListing::kBatchEntries + 40;
    QMap<QString, QByteArray> expected;
    for (int i = 0; i < files; ++i) {
        // The space, `&`, `<`, `>` and `é` make the name differ between disk, XML text and href,
        // so each form is checked below.
        const QString name = QStringLiteral("f-%1 &<é>.txt").arg(i);
        const QByteArray content = "content " + QByteArray::number(i);
        dir.write("share/big/" + name, content);
        expected.insert(name, QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
    }
    for (int i = 0; i < 30; ++i)
        QDir().mkpath(dir.filePath(QStringLiteral("share/big/d-%1").arg(i)));
    // Left out of `expected` and of the entry count below, so listing it would fail the test.
    dir.write("share/big/.hidden", "h");

    const QByteArray ask = R"(<propfind xmlns="DAV:"><prop><contenthash xmlns="urn:orbvane"/></prop></propfind>)";
    const auto answer = request("PROPFIND", "/big/", {{"Depth", "1"}}, ask);
    ASSERT_EQ(answer.status, 207);
    EXPECT_TRUE(answer.body.endsWith("</D:multistatus>"));
    const auto entries = parseMultistatus(answer.body);
    // The folder itself, the files and the 30 subfolders. Stopping here on a mismatch also keeps
    // `first()` off an empty list.
    ASSERT_EQ(entries.size(), 1 + files + 30);
    EXPECT_EQ(entries.first().href, QStringLiteral("/big/"));
    // Even small files are hashed off the loop for a request.
    EXPECT_EQ(hashCache.inlineHashCount(), 0);
    // One hash per listed file: hashing the hidden file, or a file twice, would raise the count.
    EXPECT_EQ(hashCache.backgroundHashCount(), files);
    // With the exact count above, no repeated href means no entry was lost at a batch edge and
    // made up for by a duplicate.
    QSet<QString> seen;
    for (const auto& entry : entries.mid(1)) {
        EXPECT_FALSE(seen.contains(entry.href)) << entry.href.toStdString();
        seen.insert(entry.href);
        if (entry.folder) {
            EXPECT_TRUE(entry.hash.isEmpty());
            EXPECT_TRUE(entry.href.endsWith('/'));
            continue;
        }
        // Undoes the XML escaping on a copy, as `entry` is const: `f-0 &amp;&lt;é&gt;.txt` becomes
        // `f-0 &<é>.txt`, the key in `expected`.
        const QString name = QString(entry.name)
                                 .replace(QLatin1String("&amp;"), QLatin1String("&"))
                                 .replace(QLatin1String("&lt;"), QLatin1String("<"))
                                 .replace(QLatin1String("&gt;"), QLatin1String(">"));
        ASSERT_TRUE(expected.contains(name)) << name.toStdString();
        EXPECT_EQ(entry.hash, expected.value(name)) << name.toStdString();
        // The href is percent-encoded UTF-8, so `f-0 &<é>.txt` is expected as
        // `/big/f-0%20%26%3C%C3%A9%3E.txt`.
        EXPECT_EQ(entry.href, "/big/" + QString::fromLatin1(QUrl::toPercentEncoding(name)));
    }

    // Without the hash asked for, the same entries in the same order.
    const auto plain = parseMultistatus(request("PROPFIND", "/big/", {{"Depth", "1"}}).body);
    // The loop below indexes both lists by the same `i`, so their sizes must agree first.
    ASSERT_EQ(plain.size(), entries.size());
    for (qsizetype i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(plain[i].href, entries[i].href);
        EXPECT_TRUE(plain[i].hash.isEmpty());
    }
}

} // namespace
} // namespace orbvane::test
