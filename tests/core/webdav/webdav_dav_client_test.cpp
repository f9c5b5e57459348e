// The WebDAV client: reading multistatus answers and dates, the direct
// endpoints header, and every verb against our own server and scripted peers.
#include "tests/core/webdav/webdav_test_fixture.h"

#include "core/files/content_hash.h"
#include "core/files/folder_index.h"
#include "core/files/fs_e2e_crypto.h"
#include "core/http/http_errors.h"
#include "core/http/http_request.h"
#include "core/http/http_response.h"
#include "core/net/http_client.h"
#include "core/webdav/propfind_answer.h"
#include "core/webdav/webdav_dav_client.h"
#include "core/webdav/webdav_exception.h"
#include "tests/support/fake_http_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <stdexcept>

namespace orbvane::test {
namespace {

const QUrl kFolder(QStringLiteral("http://h/share/dir"));

// Binds the prefixes D and n that the response helpers use without declaring; their output is
// valid XML only inside this wrapper.
QByteArray multistatus(const QByteArray& responses)
{
    return R"(<?xml version="1.0" encoding="utf-8"?><D:multistatus xmlns:D="DAV:" xmlns:n="urn:orbvane">)" + responses +
           "</D:multistatus>";
}

// An empty resourcetype stands for a file. Both arguments go in unescaped: the href must already
// be percent-encoded and the properties must be XML. The propstat carries no status, and the
// parser still has to take its properties.
QByteArray fileResponse(const QByteArray& href, const QByteArray& props)
{
    return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop><D:resourcetype/>" + props +
           "</D:prop></D:propstat></D:response>";
}

// The collection element is what makes an entry a folder. The first one in most listings here is
// the listed folder itself, which the parser has to drop.
QByteArray folderResponse(const QByteArray& href)
{
    return "<D:response><D:href>" + href +
           "</D:href><D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype></D:prop></D:propstat>"
           "</D:response>";
}

// Creates missing parent folders first. The content is flushed when `file` goes out of scope, so
// it is on disk once this returns. A failed ASSERT leaves this function but not the test that
// called it.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A file that cannot be opened reads as empty, so an empty result does not show that the file
// exists; the test of an empty body asks QFileInfo for that.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// No byte repeats the one before: pieces taken out of order would show.
QByteArray unrepeating(qsizetype size)
{
    QByteArray content(size, Qt::Uninitialized);
    // Each step adds 131 modulo 251: 0, 131, 11 and so on. The i / 4093 term shifts this short
    // cycle, so the content repeats after 251 * 4093 = 1027343 bytes, which is not a multiple of a
    // range length used here; two swapped ranges therefore differ.
    for (qsizetype i = 0; i < size; ++i)
        content[i] = char((i * 131 + i / 4093) % 251);
    return content;
}

// What a peer does wrong with the range that starts at a given offset.
enum class RangeFault {
    None,
    IgnoresRange, // every answer is the whole file (200)
    Cut,          // the connection drops halfway through the range
    Short,        // a consistent answer with half the range's bytes
    ServerError,  // 500
    OtherRange,   // 206 for a file of another size
};

// Serves `content` at `path` with a strong ETag, one "bytes=A-B" range per
// request, and `fault` for the range starting at `faultAt`.
void serveRanges(FakeHttpServer& peer, const QByteArray& path, QByteArray content, RangeFault fault, qint64 faultAt)
{
    // Content and fault are captured by value because the handler runs after serveRanges has
    // returned.
    peer.on("GET", path, [content, fault, faultAt](HttpRequest& request, HttpResponse& response) -> QCoro::Task<void> {
        const QByteArray asked = request.headers.value("Range");
        const qsizetype dash = asked.indexOf('-');
        // Skips the six characters of "bytes=": in "bytes=10-19" the dash is at 8, so two
        // characters give 10 and the rest gives 19. Both ends must be present. Without a Range
        // header the numbers come out as 0 and the whole-file branch below answers.
        const qint64 start = asked.mid(6, dash - 6).toLongLong();
        const qint64 end = asked.mid(dash + 1).toLongLong();
        const bool faulty = start == faultAt;
        // Set before the branches, so every answer carries the tag, including the first one, from
        // which the client takes its If-Range value.
        response.setHeader("ETag", "\"v1\"");
        // This fault applies to every request, whatever `faultAt` says.
        if (!asked.startsWith("bytes=") || fault == RangeFault::IgnoresRange) {
            co_await response.end(content);
            co_return;
        }
        if (faulty && fault == RangeFault::ServerError) {
            co_await response.send(500);
            co_return;
        }
        // Both ends of a range are inclusive, hence the + 1: 0-99 is 100 bytes.
        const QByteArray slice = content.mid(start, end - start + 1);
        // The bytes of this answer stay correct; just the total in Content-Range is one too large,
        // so a client notices it by comparing that total with the size it expects.
        const qint64 total = faulty && fault == RangeFault::OtherRange ? content.size() + 1 : content.size();
        response.setStatus(206);
        response.setHeader("Content-Range", "bytes " + QByteArray::number(start) + '-' + QByteArray::number(end) + '/' +
                                                QByteArray::number(total));
        // Leaves before the full length is declared below: Content-Range still names the whole
        // range, and the body has half of it.
        if (faulty && fault == RangeFault::Short) {
            co_await response.end(slice.left(slice.size() / 2));
            co_return;
        }
        // Has to come before the cut: the declared length is what makes half a body recognisable
        // as incomplete.
        response.setContentLength(slice.size());
        // The exception leaves the handler before end(), with half of the promised bytes written.
        if (faulty && fault == RangeFault::Cut) {
            co_await response.write(slice.left(slice.size() / 2));
            throw std::runtime_error("dropped");
        }
        co_await response.write(slice);
        co_await response.end();
    });
}

// --- multistatus -------------------------------------------------------

TEST(WebDavMultistatus, NamesDecodedHrefsReencodedFolderItselfLeftOut)
{
    const auto entries = WebDavDavClient::parseMultistatus(
        multistatus(folderResponse("/share/dir/") + fileResponse("/share/dir/a%20b%23c.txt", "") +
                    folderResponse("/share/dir/%D0%BF%D0%B0%D0%BF%D0%BA%D0%B0/")),
        kFolder);
    // Three responses give two entries because the folder's own is dropped, even though its href
    // ends in a slash and kFolder does not.
    ASSERT_EQ(entries.size(), 2);
    // Sent last but listed first: folders sort ahead of files.
    EXPECT_EQ(entries[0].name, QStringLiteral("папка"));
    EXPECT_TRUE(entries[0].isDir);
    EXPECT_EQ(entries[0].href, QStringLiteral("http://h/share/dir/%D0%BF%D0%B0%D0%BF%D0%BA%D0%B0/"));
    EXPECT_EQ(entries[1].name, QStringLiteral("a b#c.txt"));
    // The href stays encoded while the name is decoded. A bare "#" would start a fragment and the
    // URL would point at another file.
    EXPECT_EQ(entries[1].href, QStringLiteral("http://h/share/dir/a%20b%23c.txt"));
}

TEST(WebDavMultistatus, DotRepeatedAndUnsafeNamesAreLeftOutTheRestSorted)
{
    // Names are judged after decoding: %2F becomes a slash, %5C a backslash and %00 a zero byte,
    // and none of them may be part of a local file name. A bad display name does not cost the
    // entry: "shown" falls back to the last part of its href.
    const auto entries = WebDavDavClient::parseMultistatus(
        multistatus(folderResponse("/share/dir/") + fileResponse("/share/dir/B.txt", "") +
                    fileResponse("/share/dir/.hidden", "") + fileResponse("/share/dir/a.txt", "") +
                    fileResponse("/share/dir/a.txt", "<D:getcontentlength>9</D:getcontentlength>") +
                    fileResponse("/share/dir/x%2F..%2F..%2Fevil", "") + fileResponse("/share/dir/%2E%2E%2Fx", "") +
                    fileResponse("/share/dir/back%5Cslash", "") + fileResponse("/share/dir/nul%00", "") +
                    fileResponse("/share/dir/shown", "<D:displayname>../../evil</D:displayname>") +
                    fileResponse("", "") + folderResponse("/share/dir/zeta/")),
        kFolder);
    QStringList names;
    for (const auto& entry : entries) {
        names << entry.name;
    }
    // Folders come first, then files without regard to case; a plain byte order would put "B.txt"
    // before "a.txt".
    EXPECT_EQ(names, (QStringList{"zeta", "a.txt", "B.txt", "shown"}));
    // The second a.txt has a length of 9. No size here shows that the repeat is neither preferred
    // nor merged into the first.
    EXPECT_EQ(entries[1].size, std::nullopt) << "the first of repeated names counts";
}

TEST(WebDavMultistatus, PropertiesTable)
{
    struct Case {
        QByteArray props;
        std::optional<qint64> size;
        std::optional<QDateTime> modified;
        std::optional<QString> sha256;
    };
    const QString hash(64, QLatin1Char('a'));
    const QDateTime when(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC);
    // A value that cannot be read leaves its field empty and keeps the entry. A hash is trimmed
    // and lowered, then must be exactly 64 hex digits: 63 digits, 65 digits and 64 times "g" all
    // give no hash.
    const Case cases[] = {
        {"<D:getcontentlength>12</D:getcontentlength>", 12, {}, {}},
        {"<D:getcontentlength>twelve</D:getcontentlength>", {}, {}, {}},
        {"<D:getlastmodified>Sun, 06 Nov 1994 08:49:37 GMT</D:getlastmodified>", {}, when, {}},
        {"<D:getlastmodified>yesterday</D:getlastmodified>", {}, {}, {}},
        {"<n:contenthash> " + hash.toUpper().toLatin1() + " </n:contenthash>", {}, {}, hash},
        {"<n:contenthash>" + hash.left(63).toLatin1() + "</n:contenthash>", {}, {}, {}},
        {"<n:contenthash>" + hash.toLatin1() + "0</n:contenthash>", {}, {}, {}},
        {"<n:contenthash>" + QByteArray(64, 'g') + "</n:contenthash>", {}, {}, {}},
    };
    for (const auto& c : cases) {
        const auto entries = WebDavDavClient::parseMultistatus(
            multistatus(folderResponse("/share/dir/") + fileResponse("/share/dir/f", c.props)), kFolder);
        // Must hold before entries[0] is read; it also shows that a bad property does not drop the
        // file.
        ASSERT_EQ(entries.size(), 1) << c.props.constData();
        EXPECT_EQ(entries[0].size, c.size) << c.props.constData();
        EXPECT_EQ(entries[0].modified, c.modified) << c.props.constData();
        EXPECT_EQ(entries[0].sha256, c.sha256) << c.props.constData();
    }
}

TEST(WebDavMultistatus, NotXmlAndEmptyAnswers)
{
    EXPECT_THROW(WebDavDavClient::parseMultistatus("<not xml", kFolder), WebDavException);
    // Tags that do not match are reported as an answer that is not WebDAV. The error has no status
    // because parsing takes no part in the HTTP exchange.
    try {
        WebDavDavClient::parseMultistatus("<a><b></a>", kFolder);
        FAIL();
    } catch (const WebDavException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Неверный ответ сервера (не WebDAV?)"));
        EXPECT_EQ(error.status(), std::nullopt);
    }
    // Well-formed XML without a single response is an empty folder, not an error.
    EXPECT_TRUE(WebDavDavClient::parseMultistatus(multistatus(""), kFolder).isEmpty());
}

// An answer that declares one entity and refers to it `count` times: each
// reference would grow into 4 KiB of text.
QByteArray entityBomb(int count)
{
    QByteArray refs;
    for (int i = 0; i < count; ++i)
        refs += "&e;";
    // A reference costs three bytes to send and stands for 4000: 200 of them are 600 bytes on the
    // wire and 800000 characters once expanded.
    return R"(<?xml version="1.0"?><!DOCTYPE D:multistatus [<!ENTITY e ")" + QByteArray(4000, 'x') + R"(">]>)" +
           multistatus(folderResponse("/share/dir/") +
                       fileResponse("/share/dir/f", "<D:displayname>" + refs + "</D:displayname>"));
}

// Turns the outcome into text that a table can compare: the message of the refusal, or "(read)"
// when feed() and finish() both pass. A refusal at any of the steps counts, so the result does not
// tell which one raised it.
QString refusalOf(const QByteArray& body, PropfindAnswerLimits limits = {})
{
    try {
        PropfindAnswer answer(kFolder, limits);
        answer.feed(body);
        answer.finish();
    } catch (const WebDavException& error) {
        return error.message();
    }
    return QStringLiteral("(read)");
}

TEST(WebDavMultistatus, HostileAnswersAreRefusedWithTheirReason)
{
    // The reason given for any document type, whether or not it declares an entity; it is distinct
    // from the general message for malformed XML below.
    const QString dtd = QStringLiteral("Ответ сервера отклонён: в нём объявлен тип документа (DTD)");
    const QString malformed = QStringLiteral("Неверный ответ сервера (не WebDAV?)");
    // Four files, one more than the limit of 3 used below. Their numbers have one digit, so the
    // four responses are equally long.
    QByteArray many;
    for (int i = 0; i < 4; ++i)
        many += fileResponse("/share/dir/f" + QByteArray::number(i), "");
    // A limit that a case does not name keeps its default. The byte case relies on this: one
    // response is 114 bytes, so 4 * 5000 of them are about 2.2 MB, past the 1 MiB set there, while
    // 20000 entries stay below the default of 100000. The answer cut short is a correct beginning
    // of an answer, so its error can come only from finish().
    const struct {
        const char* what;
        QByteArray body;
        PropfindAnswerLimits limits;
        QString refusal;
    } cases[] = {
        {"entities declared and referred to", entityBomb(200), {}, dtd},
        {"an entity of an outside file",
         R"(<?xml version="1.0"?><!DOCTYPE m [<!ENTITY x SYSTEM "file:///etc/passwd">]>)" +
             multistatus(fileResponse("/share/dir/&x;", "")),
         {},
         dtd},
        {"a bare document type", "<!DOCTYPE m>" + multistatus(""), {}, dtd},
        {"an entity never declared", multistatus(fileResponse("/share/dir/&x;", "")), {}, malformed},
        {"more entries than allowed",
         multistatus(folderResponse("/share/dir/") + many),
         {.maxEntries = 3},
         QStringLiteral("В папке больше 3 элементов, такой список не читается")},
        {"more bytes than allowed",
         multistatus(folderResponse("/share/dir/") + many.repeated(5000)),
         {.maxBytes = 1024 * 1024},
         QStringLiteral("Список папки больше 1 МиБ, такой ответ не читается")},
        {"a property's text past its bound",
         multistatus(fileResponse("/share/dir/f", "<D:displayname>" + QByteArray(101, 'n') + "</D:displayname>")),
         {.maxTextChars = 100},
         malformed},
        {"a prolog that never ends", "<!--" + QByteArray(PropfindAnswer::kMaxPrologBytes, '-'), {}, malformed},
        {"an answer cut short", multistatus(many).chopped(20), {}, malformed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusalOf(c.body, c.limits), c.refusal) << c.what;

    // Three quarters of four equal responses are exactly three files. With the folder that makes
    // four responses under a limit of 3.
    const QByteArray allowed = multistatus(folderResponse("/share/dir/") + many.left(many.size() * 3 / 4));
    EXPECT_EQ(refusalOf(allowed, {.maxEntries = 3}), QStringLiteral("(read)")) << "the folder itself is not counted";
}

TEST(WebDavMultistatus, PiecesOfAnySizeReadAsTheWholeAnswer)
{
    // The display name arrives as plain text, an entity and a CDATA section, which have to be
    // joined into one name.
    const QByteArray body =
        multistatus(folderResponse("/share/dir/") +
                    fileResponse("/share/dir/a%20b.txt", "<D:displayname>a &amp; <![CDATA[b]]></D:displayname>"
                                                         "<D:getcontentlength>12</D:getcontentlength>") +
                    folderResponse("/share/dir/sub/"));
    const auto whole = WebDavDavClient::parseMultistatus(body, kFolder);
    ASSERT_EQ(whole.size(), 2);
    // A usable display name wins over the href, which would have given "a b".
    EXPECT_EQ(whole[1].name, QStringLiteral("a & b"));
    EXPECT_EQ(whole[1].size, 12);
    // Pieces of one or two bytes split every tag, the entity and the CDATA marker, so the reader
    // has to keep its state between calls to feed().
    for (const qsizetype pieceSize : {1, 2, 7, 64}) {
        // A reader gathers the entries of one answer, so each piece size needs a new one.
        PropfindAnswer answer(kFolder);
        for (qsizetype at = 0; at < body.size(); at += pieceSize)
            answer.feed(QByteArrayView(body).sliced(at, std::min(pieceSize, body.size() - at)));
        EXPECT_EQ(answer.finish(), whole) << pieceSize;
    }
}

TEST(WebDavHttpDate, ThreeFormsAndFailures)
{
    const QDateTime when(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC);
    // The three forms HTTP allows: the usual one, here with spaces to trim; the one with a
    // two-digit year, where 94 means 1994; and the C asctime form, whose day is padded with a
    // space.
    EXPECT_EQ(WebDavDavClient::parseHttpDate(QStringLiteral(" Sun, 06 Nov 1994 08:49:37 GMT ")), when);
    EXPECT_EQ(WebDavDavClient::parseHttpDate(QStringLiteral("Sunday, 06-Nov-94 08:49:37 GMT")), when);
    EXPECT_EQ(WebDavDavClient::parseHttpDate(QStringLiteral("Sun Nov  6 08:49:37 1994")), when);
    // A date that does not exist is refused, not carried over into March.
    for (const char* bad :
         {"", "   ", "Sun, 31 Feb 1994 08:49:37 GMT", "Sun, 06 Foo 1994 08:49:37 GMT", "1994-11-06"}) {
        EXPECT_EQ(WebDavDavClient::parseHttpDate(QString::fromLatin1(bad)), std::nullopt) << bad;
    }
}

TEST(WebDavPropfindBody, ExactBytes)
{
    // The n namespace is declared only in the body that asks for the hash; the plain one stays
    // within DAV: alone.
    EXPECT_EQ(WebDavDavClient::propfindBody(false),
              R"(<?xml version="1.0" encoding="utf-8"?><d:propfind xmlns:d="DAV:"><d:prop><d:displayname/>)"
              R"(<d:resourcetype/><d:getcontentlength/><d:getlastmodified/></d:prop></d:propfind>)");
    EXPECT_EQ(WebDavDavClient::propfindBody(true),
              R"(<?xml version="1.0" encoding="utf-8"?><d:propfind xmlns:d="DAV:" xmlns:n="urn:orbvane">)"
              R"(<d:prop><d:displayname/><d:resourcetype/><d:getcontentlength/><d:getlastmodified/>)"
              R"(<n:contenthash/></d:prop></d:propfind>)");
}

// --- direct endpoints ---------------------------------------------------

TEST(WebDavDirectEndpoints, HeaderValues)
{
    EXPECT_EQ(parseDirectEndpoints(
                  QStringLiteral(" t:10.0.0.2:8080 , 192.168.1.5:8080 ,8.8.8.8:80, 10.0.0.3:0 , 10.00.0.1:80 ")),
              (QStringList{"t:10.0.0.2:8080", "192.168.1.5:8080"}));
    QStringList ten;
    for (int i = 1; i <= 10; ++i) {
        ten << QStringLiteral("10.0.0.%1:80").arg(i);
    }
    // The list is capped at eight, and the first ones are kept in their order.
    EXPECT_EQ(parseDirectEndpoints(ten.join(QLatin1Char(','))), ten.mid(0, 8));
    // Repeats are dropped, but the "t:" mark is part of the comparison: the same address with and
    // without it counts as two endpoints.
    EXPECT_EQ(parseDirectEndpoints(QStringLiteral("10.0.0.1:80,10.0.0.1:80,t: 10.0.0.1:80")),
              (QStringList{"10.0.0.1:80", "t:10.0.0.1:80"}));
    EXPECT_TRUE(parseDirectEndpoints(QStringLiteral("  ")).isEmpty());
    // In turn: no host, no port, a port above 65535, and no colon at all.
    EXPECT_TRUE(parseDirectEndpoints(QStringLiteral(":80,10.0.0.1:,10.0.0.1:65536,10.0.0.1")).isEmpty());
}

TEST(WebDavDirectEndpoints, ReachableHosts)
{
    for (const char* yes : {"10.1.2.3", "127.0.0.1", "192.168.0.1", "172.16.0.1", "172.31.255.255", "169.254.1.1"}) {
        EXPECT_TRUE(isDirectReachableHost(QString::fromLatin1(yes))) << yes;
    }
    // 172.15 and 172.32 lie just outside that block. The rest are spellings a lenient number
    // parser might accept: a leading zero, a sign, too few or too many parts, an empty part.
    for (const char* no : {"8.8.8.8", "172.32.0.1", "172.15.0.1", "192.169.0.1", "010.0.0.1", "10.0.0", "10.0.0.1.2",
                           "10.0.0.256", "10.0.0.-1", "10.0.0.+1", "host", "", "10..0.1"}) {
        EXPECT_FALSE(isDirectReachableHost(QString::fromLatin1(no))) << no;
    }
}

// --- against our own server ----------------------------------------------

class WebDavDavClientServer : public WebDavFixture {
protected:
    // The path must already be percent-encoded. It is filled in last, so the "%20" in
    // "docs/a%20b.txt" is not taken for a placeholder. The port is asked for on each call.
    QUrl url(const QString& path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(port()).arg(path)); }
    // Declared before `client`, whose initialiser uses it: members are built in this order and
    // destroyed in reverse.
    HttpClient http;
    // requestHash makes listings ask for the content hash, which the round trip below checks. The
    // password has a letter outside ASCII, so the login also depends on how it is encoded.
    WebDavDavClient client{http, executors, QStringLiteral("user"), QStringLiteral("sécret"),
                           WebDavDavClient::Options{.isSyncClient = true, .requestHash = true, .slotAddr = {}}};
};

TEST_F(WebDavDavClientServer, EveryVerbRoundTrips)
{
    const QString local = outside.filePath(QStringLiteral("up.txt"));
    writeFile(local, "hello world");
    runTask(client.mkcol(url(QStringLiteral("docs/"))));
    // Creating a folder that is already there succeeds, so a caller need not look first.
    runTask(client.mkcol(url(QStringLiteral("docs/"))));
    // The encoded space in the URL must end up as a real one in the file name on the server.
    runTask(client.upload(url(QStringLiteral("docs/a%20b.txt")), local));
    EXPECT_EQ(readFile(root + QStringLiteral("/docs/a b.txt")), "hello world");

    const auto entries = runTask(client.list(url(QStringLiteral("docs/"))));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].name, QStringLiteral("a b.txt"));
    EXPECT_EQ(entries[0].size, 11);
    EXPECT_EQ(entries[0].sha256, sha256Hex("hello world"));
    EXPECT_TRUE(entries[0].modified.has_value());

    // The folder "deep" does not exist yet; the download has to create it.
    const QString target = outside.filePath(QStringLiteral("deep/down.txt"));
    // The href from the listing is used as it came, which shows that it is a complete URL, and the
    // hash and size listed with it are checked against the body.
    EXPECT_EQ(runTask(client.download(QUrl(entries[0].href), target, entries[0].sha256, 11)), target);
    EXPECT_EQ(readFile(target), "hello world");

    runTask(client.move(QUrl(entries[0].href), url(QStringLiteral("docs/moved.txt"))));
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/docs/moved.txt")));
    runTask(client.remove(url(QStringLiteral("docs/moved.txt"))));
    // Removing what is already gone succeeds as well.
    runTask(client.remove(url(QStringLiteral("docs/moved.txt"))));
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/docs/moved.txt")));
}

TEST_F(WebDavDavClientServer, BadSizeOrHashLeavesNoFile)
{
    writeFile(root + QStringLiteral("/f.txt"), "0123456789");
    const QString target = outside.filePath(QStringLiteral("f.txt"));
    struct Case {
        std::optional<QString> hash;
        std::optional<qint64> size;
        QString message;
    };
    const QString fileUrl = url(QStringLiteral("f.txt")).toString();
    // The file has 10 bytes. The first case gives a size that is one too large and no hash; the
    // second gives a well-formed but wrong hash and no size, so each check is seen to fail on its
    // own.
    const Case cases[] = {
        {{}, 11, QStringLiteral("Файл доехал не полностью (10 ≠ 11): ") + fileUrl},
        {QString(64, QLatin1Char('0')), {}, QStringLiteral("Файл доехал повреждённым: ") + fileUrl},
    };
    for (const auto& c : cases) {
        try {
            runTask(client.download(url(QStringLiteral("f.txt")), target, c.hash, c.size));
            ADD_FAILURE() << "no error";
        } catch (const WebDavException& error) {
            EXPECT_EQ(error.message(), c.message);
        }
        // Files are listed with the hidden ones, so a partial file under any name would show up,
        // not just the target.
        EXPECT_EQ(QDir(outside.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
    }
    // A null hash and a negative size both mean "not known" and switch the check off, just like an
    // absent value.
    EXPECT_NO_THROW(runTask(client.download(url(QStringLiteral("f.txt")), target, QString(), -1)));
}

TEST_F(WebDavDavClientServer, EndToEndBothWays)
{
    client.setEndToEnd(true);
    const QString local = outside.filePath(QStringLiteral("plain.bin"));
    // No byte repeats the one before: pieces taken out of order would show.
    QByteArray content(3 * 1024 * 1024 + 7, Qt::Uninitialized);
    // The size of 3 MiB + 7 leaves a short last piece.
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char((i * 131 + i / 4093) % 251);
    writeFile(local, content);
    runTask(client.upload(url(QStringLiteral("e.bin")), local));
    EXPECT_EQ(readFile(root + QStringLiteral("/e.bin")), content) << "the server decrypts what it stores";
    const QString back = outside.filePath(QStringLiteral("back.bin"));
    // The expected hash and size are those of the plain content, not of the sealed body, which is
    // longer by its nonce.
    runTask(client.download(url(QStringLiteral("e.bin")), back, sha256Hex(content), content.size()));
    EXPECT_EQ(readFile(back), content);
}

TEST_F(WebDavDavClientServer, ErrorsOfListAndIndex)
{
    WebDavDavClient stranger(http, executors, QStringLiteral("user"), QStringLiteral("wrong"));
    try {
        runTask(stranger.list(url(QString())));
        FAIL();
    } catch (const WebDavException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Требуются логин и пароль"));
        EXPECT_EQ(error.status(), 401);
    }
    // A server without an index is an ordinary case: the result is empty and nothing is thrown.
    EXPECT_EQ(runTask(client.fetchIndex(url(QString()))), std::nullopt) << "no index attached";
    EXPECT_EQ(runTask(client.fetchIndexVersion(url(QString()))), std::nullopt);
    // Read while the server still runs; the request below has to go to the port it has just given
    // up.
    const quint16 closed = port();
    runTask(server->stop());
    try {
        runTask(client.list(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closed))));
        FAIL();
    } catch (const WebDavException& error) {
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("Нет соединения: "))) << error.message().toStdString();
    }
    // Puts the server back into the running state in which the test found it.
    runTask(server->start());
}

TEST_F(WebDavDavClientServer, FetchesTheIndexWithItsHeaders)
{
    // Has to exist before the scan below, or the index would not hold it.
    writeFile(root + QStringLiteral("/a.txt"), "a");
    FolderIndex::Options options;
    options.stateDir = state.path();
    // The configuration is changed while the server runs, and the next request has to see it.
    server->config().index = std::make_shared<FolderIndex>(QStringLiteral("dev1"), root, hashCache, options);
    server->config().slotIdentity = QStringLiteral("tok/dev1");
    server->config().directEndpoints = {QStringLiteral("10.0.0.2:8080"), QStringLiteral("8.8.8.8:80")};
    runTask(server->config().index->load());
    runTask(server->config().index->scan());
    QString slot;
    // Filled by the callbacks during the request; runTask waits for its end, so the references
    // stay valid.
    QStringList direct;
    const auto index = runTask(client.fetchIndex(
        url(QString()), [&](const QStringList& list) { direct = list; }, [&](const QString& s) { slot = s; }));
    ASSERT_TRUE(index);
    EXPECT_TRUE(index->files.contains(QStringLiteral("a.txt")));
    EXPECT_EQ(index->device, QStringLiteral("dev1"));
    EXPECT_EQ(slot, QStringLiteral("tok/dev1"));
    // Two endpoints were configured, and the public one does not reach the callback.
    EXPECT_EQ(direct, QStringList{QStringLiteral("10.0.0.2:8080")});
    // The version can be asked for without the index and must match the server's own.
    EXPECT_EQ(runTask(client.fetchIndexVersion(url(QString()))), server->config().index->version());
}

// The body is written as it arrives: a connection that drops halfway, or a
// body that is not what the index promised, leaves no file and no ".part";
// an empty body makes an empty file.
TEST_F(WebDavDavClientServer, StreamedBodiesLeaveNothingBehindOnFailure)
{
    // The peer does not mark its answers as encrypted, so these bodies are stored as they come
    // even with encryption asked for.
    client.setEndToEnd(true);
    FakeHttpServer peer;
    QByteArray big(2 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char(i % 253);
    // The connection closes after 700000 of the 2097152 bytes, well after the client has begun to
    // write.
    peer.on("GET", "/cut", FakeHttpReply{.body = big, .closeAfterBytes = 700000});
    peer.on("GET", "/big", FakeHttpReply{.body = big});
    peer.on("GET", "/empty", FakeHttpReply{.body = {}});
    const QString target = outside.filePath(QStringLiteral("got.bin"));
    // A broken connection may surface as a transport error, so the type is left open here; the
    // wrong hash below must be a WebDavException.
    EXPECT_ANY_THROW(runTask(client.download(peer.url(QStringLiteral("/cut")), target)));
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
    EXPECT_THROW(runTask(client.download(peer.url(QStringLiteral("/big")), target, sha256Hex(big.left(10)))),
                 WebDavException);
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
    // The same target as in the two failures: nothing they did may stand in the way of a good
    // download.
    runTask(client.download(peer.url(QStringLiteral("/big")), target, sha256Hex(big), big.size()));
    EXPECT_EQ(readFile(target), big);
    const QString empty = outside.filePath(QStringLiteral("empty.bin"));
    // A size of 0 is a real expectation, unlike the negative one that means "not known".
    runTask(client.download(peer.url(QStringLiteral("/empty")), empty, sha256Hex({}), 0));
    EXPECT_TRUE(QFileInfo(empty).isFile());
    EXPECT_EQ(QFileInfo(empty).size(), 0);
}

// Large bodies come as ranges over several connections; each range of a
// sealed body is a message of its own, decrypted on its own.
TEST_F(WebDavDavClientServer, RangedDownloadsReassembleTheBytesExactly)
{
    // With ranges of 1048573 bytes this size gives 6, the last of them 22 bytes long; with 65541
    // it gives 80.
    const QByteArray content = unrepeating(5 * 1024 * 1024 + 7);
    writeFile(root + QStringLiteral("/big.bin"), content);
    // Ranges that do not fall on the pieces a connection reads; short ones
    // run far ahead of the hash and wait for it.
    for (const qint64 rangeBytes : {1024 * 1024 - 3, 64 * 1024 + 5}) {
        client.setRangedDownloads(1024 * 1024, rangeBytes);
        for (const bool endToEnd : {false, true}) {
            client.setEndToEnd(endToEnd);
            // Each combination has a target of its own, so the result of an earlier one cannot
            // pass for this one.
            const QString target = outside.filePath(QStringLiteral("big-%1-%2.bin").arg(endToEnd).arg(rangeBytes));
            runTask(client.download(url(QStringLiteral("big.bin")), target, sha256Hex(content), content.size()));
            EXPECT_EQ(readFile(target), content) << "end to end: " << endToEnd << ", ranges of " << rangeBytes;
        }
    }
}

// --- against scripted peers ----------------------------------------------

TEST(WebDavDavClientPeer, StatusesQueriesAndHeaders)
{
    HttpClient http;
    Executors executors;
    FakeHttpServer peer;
    // 405 for a new folder and 404 for a removal mean that the wanted state is already there and
    // count as success. The other error statuses must surface.
    peer.on("MKCOL", "/m/", FakeHttpReply{.status = 405});
    peer.on("MKCOL", "/bad/", FakeHttpReply{.status = 409});
    peer.on("DELETE", "/gone", FakeHttpReply{.status = 404});
    peer.on("DELETE", "/locked", FakeHttpReply{.status = 423});
    peer.on("MOVE", "/a", FakeHttpReply{.status = 412});
    peer.on("PUT", "/ro", FakeHttpReply{.status = 403});
    peer.on("PUT", "/full", FakeHttpReply{.status = 507});
    peer.on("GET", "/missing", FakeHttpReply{.status = 500});
    peer.on("GET", "/plain", FakeHttpReply{.body = "as is"});
    peer.on("GET", "/idx", FakeHttpReply{.status = 403});
    peer.on("PROPFIND", "/err/", FakeHttpReply{.status = 502});

    // An empty password gives no cipher: no "enc" parameter, plain bodies.
    WebDavDavClient open(http, executors, QStringLiteral("u"), QString(),
                         WebDavDavClient::Options{.isSyncClient = true, .slotAddr = QStringLiteral("t/d")});
    open.setEndToEnd(true);
    // Has a password, so it can decrypt, but takes the default options and is not a sync client;
    // the header checks below rely on that difference.
    WebDavDavClient keyed(http, executors, QStringLiteral("u"), QStringLiteral("p"));
    keyed.setEndToEnd(true);
    // The port sets apart the folders of runs that go on at the same time; leftovers under the
    // same name are cleared first.
    const QString dir = QDir::tempPath() + QStringLiteral("/orbvane-dav-client-") + QString::number(peer.port());
    QDir(dir).removeRecursively();

    runTask(open.mkcol(peer.url(QStringLiteral("/m/"))));
    runTask(open.remove(peer.url(QStringLiteral("/gone"))));
    // Also creates "p1", which the uploads below need as their source.
    runTask(open.download(peer.url(QStringLiteral("/plain?x=1")), dir + QStringLiteral("/p1")));
    runTask(keyed.download(peer.url(QStringLiteral("/plain?x=1")), dir + QStringLiteral("/p2")));
    EXPECT_EQ(readFile(dir + QStringLiteral("/p2")), "as is") << "no X-Orbvane-Enc: stored as received";

    // The task is taken by value and moved on, since a coroutine task cannot be copied. Message
    // and status are compared exactly; an exception of another type is not caught here and fails
    // the test.
    const auto expectError = [](auto task, const QString& message, std::optional<int> status) {
        try {
            runTask(std::move(task));
            ADD_FAILURE() << "no error for " << message.toStdString();
        } catch (const WebDavException& error) {
            EXPECT_EQ(error.message(), message);
            EXPECT_EQ(error.status(), status) << message.toStdString();
        }
    };
    expectError(open.mkcol(peer.url(QStringLiteral("/bad/"))), QStringLiteral("MKCOL (409)"), 409);
    expectError(open.remove(peer.url(QStringLiteral("/locked"))), QStringLiteral("DELETE (423)"), 423);
    expectError(open.move(peer.url(QStringLiteral("/a")), peer.url(QStringLiteral("/b"))), QStringLiteral("MOVE (412)"),
                412);
    const QString upFile = dir + QStringLiteral("/p1");
    // Failed uploads and downloads carry their status at most in the text, so the field is empty;
    // the other verbs fill it in.
    expectError(open.upload(peer.url(QStringLiteral("/ro")), upFile), QStringLiteral("Только просмотр"), std::nullopt);
    expectError(open.upload(peer.url(QStringLiteral("/full")), upFile), QStringLiteral("Ошибка загрузки (507)"),
                std::nullopt);
    expectError(open.download(peer.url(QStringLiteral("/missing")), dir + QStringLiteral("/m")),
                QStringLiteral("Ошибка загрузки (500)"), std::nullopt);
    expectError(open.fetchIndex(peer.url(QStringLiteral("/idx?a=b"))), QStringLiteral("Синхронизация отклонена"), 403);
    expectError(open.list(peer.url(QStringLiteral("/err/"))), QStringLiteral("Ошибка сервера (502)"), 502);
    // An error status must not turn its body into a file, finished or partial.
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/m")));
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/m.part")));

    const auto requests = peer.requests();
    // Compares two yes-or-no answers: a request passes with both headers or with neither and fails
    // with just one.
    for (const auto& record : requests) {
        // Only the sync client marks its requests and names a slot.
        EXPECT_EQ(record.headers.value("X-Orbvane-Sync") == "1", record.headers.value("X-Orbvane-Slot-Addr") == "t/d");
    }
    // Looks up the first request with exactly this target, query included. If there is none, it
    // reports that and returns an empty record, so the caller's comparison fails without a crash.
    const auto find = [&](const QByteArray& target) {
        for (const auto& record : requests) {
            if (record.target == target)
                return record;
        }
        ADD_FAILURE() << "no request " << target.constData();
        return FakeHttpRecord{};
    };
    EXPECT_EQ(find("/plain?x=1").headers.value("X-Orbvane-Slot-Addr"), "t/d");
    // The parameter is joined with "&" because the URL already has a query. Basic credentials are
    // the user and password, joined by a colon, in Base64.
    EXPECT_EQ(find("/plain?x=1&enc=1").headers.value("Authorization"), "Basic dTpw");
    // The index parameters also go after the caller's own query.
    EXPECT_EQ(find("/idx?a=b&syncindex=1&iv=2").method, "GET");
    // "F" forbids replacing an existing target; the server then answers 412, as scripted above.
    EXPECT_EQ(find("/a").headers.value("Overwrite"), "F");
    EXPECT_EQ(find("/a").headers.value("Destination"), peer.url(QStringLiteral("/b")).toString().toUtf8());
    QDir(dir).removeRecursively();
}

// A server that ignores Range gets one request and gives one stream; one
// that honours it gets every range once, the later ones tied to the first
// answer's ETag.
TEST(WebDavDavClientPeer, RangedDownloadAsksEachRangeOnceOrFallsBackToOneStream)
{
    HttpClient http;
    Executors executors;
    const QByteArray content = unrepeating(3 * 1024 * 1024 + 5);
    // Three ranges of 1048573 bytes leave 14 of the 3145733, so four requests are expected, the
    // last for 3145719-3145732.
    constexpr qint64 kRange = 1024 * 1024 - 3;
    const TempDir dir;
    for (const RangeFault fault : {RangeFault::None, RangeFault::IgnoresRange}) {
        // A new peer for each fault, so that its list of requests starts empty.
        FakeHttpServer peer;
        serveRanges(peer, "/big", content, fault, 0);
        WebDavDavClient client(http, executors, QStringLiteral("u"), QStringLiteral("p"));
        client.setRangedDownloads(1024 * 1024, kRange);
        const QString target = dir.filePath(QStringLiteral("got.bin"));
        runTask(client.download(peer.url(QStringLiteral("/big")), target, sha256Hex(content), content.size()));
        EXPECT_EQ(readFile(target), content);
        QStringList ranges;
        QList<QByteArray> conditions;
        for (const auto& record : peer.requests()) {
            ranges << QString::fromLatin1(record.headers.value("Range"));
            conditions << record.headers.value("If-Range");
        }
        // Ranges travel over several connections and arrive in no fixed order. Both lists are
        // sorted as text, which is not numeric order but is the same for both.
        ranges.sort();
        // The first range was asked for, the answer was the whole file, and that one stream must
        // serve for all of it.
        if (fault == RangeFault::IgnoresRange) {
            EXPECT_EQ(ranges, QStringList{QStringLiteral("bytes=0-%1").arg(kRange - 1)});
            continue;
        }
        QStringList expected;
        for (qint64 start = 0; start < content.size(); start += kRange)
            expected
                << QStringLiteral("bytes=%1-%2").arg(start).arg(std::min<qint64>(start + kRange, content.size()) - 1);
        expected.sort();
        EXPECT_EQ(ranges, expected);
        // The first request goes out before any tag is known, so three of the four carry the
        // condition.
        EXPECT_EQ(conditions.count("\"v1\""), expected.size() - 1) << "every range after the first";
    }
}

// Whatever goes wrong with one range fails the whole download and leaves
// neither the file nor its ".part".
TEST(WebDavDavClientPeer, AFailedRangeFailsTheDownloadAndLeavesNothing)
{
    HttpClient http;
    Executors executors;
    const QByteArray content = unrepeating(3 * 1024 * 1024 + 5);
    constexpr qint64 kRange = 1024 * 1024;
    // `faultAt` is a multiple of 1 MiB and therefore also the start of a range when ranges are a
    // sixteenth of that: 1048576 is where range 16 begins.
    struct Case {
        const char* name;
        RangeFault fault;
        qint64 faultAt;
        bool wrongHash;
        QString message; // empty: any failure
    };
    // The shape of the client's size errors: what came, then what was expected.
    const QString sizes = QStringLiteral("(%1 ≠ %2)");
    const Case cases[] = {
        {"cut second range", RangeFault::Cut, kRange, false, {}},
        {"cut first range", RangeFault::Cut, 0, false, {}},
        {"short range", RangeFault::Short, 2 * kRange, false, {}}, // its sizes are checked below
        {"server error", RangeFault::ServerError, kRange, false, QStringLiteral("Ошибка загрузки (500)")},
        {"another file", RangeFault::OtherRange, kRange, false, sizes.arg(content.size() + 1).arg(content.size())},
        {"wrong hash", RangeFault::None, 0, true, QStringLiteral("Файл доехал повреждённым")},
    };
    const TempDir dir;
    // Short ranges as well: the later ones then run far ahead of the hash
    // and wait for it, and the failure must still reach them.
    for (const qint64 rangeBytes : {kRange, kRange / 16}) {
        for (const auto& c : cases) {
            const std::string label = c.name + std::string(", ranges of ") + std::to_string(rangeBytes);
            FakeHttpServer peer;
            serveRanges(peer, "/big", content, c.fault, c.faultAt);
            WebDavDavClient client(http, executors, QStringLiteral("u"), QStringLiteral("p"));
            client.setRangedDownloads(1024 * 1024, rangeBytes);
            const QString hash = c.wrongHash ? sha256Hex("other") : sha256Hex(content);
            // The sizes in this message depend on the range length: 524288 of 1048576 bytes, or
            // 32768 of 65536.
            const QString message =
                c.fault == RangeFault::Short ? sizes.arg(rangeBytes / 2).arg(rangeBytes) : c.message;
            try {
                runTask(client.download(peer.url(QStringLiteral("/big")), dir.filePath(QStringLiteral("got.bin")), hash,
                                        content.size()));
                ADD_FAILURE() << label << ": no error";
            } catch (const std::exception& error) {
                // A dropped connection may give any exception. Where a text is expected, the error
                // must be a WebDavException that contains it.
                if (!message.isEmpty()) {
                    const auto* dav = dynamic_cast<const WebDavException*>(&error);
                    ASSERT_NE(dav, nullptr) << label << ": " << error.what();
                    EXPECT_TRUE(dav->message().contains(message)) << label << ": " << dav->message().toStdString();
                }
            }
            // All cases share one folder, so the check after each of them names the case that left
            // something behind.
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{}) << label;
        }
    }
}

// A sealed upload is sent as it is encrypted, and its bytes are still the
// one message: a 16-byte nonce, then the content encrypted from it.
TEST(WebDavDavClientPeer, SealedUploadIsOneMessage)
{
    HttpClient http;
    Executors executors;
    FakeHttpServer peer;
    peer.on("PUT", "/e.bin", FakeHttpReply{.status = 201});
    const TempDir dir;
    const QByteArray content = unrepeating(3 * 1024 * 1024 + 11);
    writeFile(dir.filePath(QStringLiteral("plain.bin")), content);
    WebDavDavClient client(http, executors, QStringLiteral("u"), QStringLiteral("p"));
    client.setEndToEnd(true);
    runTask(client.upload(peer.url(QStringLiteral("/e.bin")), dir.filePath(QStringLiteral("plain.bin"))));
    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 1);
    const QByteArray sent = requests[0].body;
    EXPECT_EQ(requests[0].target, "/e.bin?enc=1");
    // The length is known before anything is encrypted: the file's size plus the 16 bytes of the
    // nonce.
    EXPECT_EQ(requests[0].headers.value("Content-Length"), QByteArray::number(content.size() + 16));
    ASSERT_EQ(sent.size(), content.size() + 16);
    // Derived from the password alone, as a receiver would do it; nothing is taken from the
    // client.
    const auto cipher = FsE2eCrypto::derive(QStringLiteral("p"));
    ASSERT_TRUE(cipher);
    // The nonce is read back from the message because the client chose it. Encrypting the whole
    // content at offset 0 must give the same bytes as the client's piecewise sending.
    EXPECT_EQ(sent.mid(16), cipher->transformAt(sent.left(16), 0, content));
    // The other way round: decrypt() takes the message with its nonce in front.
    EXPECT_EQ(cipher->decrypt(sent), content);
}

// A peer whose listing brings an entity bomb, or entries without end: the
// listing fails with its reason as the answer arrives, without waiting for
// (or holding) the rest of it.
TEST(WebDavDavClientPeer, AHostileListingFailsWithItsReasonAsItArrives)
{
    HttpClient http;
    Executors executors;
    FakeHttpServer peer;
    // 20000 references take 60000 bytes to send and would expand to 80 million characters.
    peer.on("PROPFIND", "/bomb/", FakeHttpReply{.status = 207, .body = entityBomb(20'000)});
    // Shared with the handler by reference, so they must outlive it.
    qint64 sent = 0;
    bool clientLeft = false;
    peer.on("PROPFIND", "/endless/", [&](HttpRequest&, HttpResponse& response) -> QCoro::Task<void> {
        response.setStatus(207);
        // Bounded so that a client that reads it all still ends the test.
        constexpr qint64 kEnough = 64LL * 1024 * 1024;
        QByteArray piece;
        // One piece holds 1000 entries in 54890 bytes. The same names come again in each piece and
        // still count, so the limit of 100000 is passed in the 101st, after about 5.5 MB.
        for (int i = 0; i < 1000; ++i)
            piece += "<D:response><D:href>/endless/e" + QByteArray::number(i) + "</D:href></D:response>";
        try {
            co_await response.write(R"(<?xml version="1.0"?><D:multistatus xmlns:D="DAV:">)");
            while (sent < kEnough) {
                co_await response.write(piece);
                sent += piece.size();
            }
            // Reached only if the client has read everything, in which case clientLeft stays false
            // and the test fails.
            co_await response.write("</D:multistatus>");
        } catch (const HttpConnectionClosed&) {
            clientLeft = true;
        }
    });
    WebDavDavClient client(http, executors, QStringLiteral("u"), QStringLiteral("p"));
    const struct {
        const char* path;
        QString refusal;
    } cases[] = {
        {"/bomb/", QStringLiteral("Ответ сервера отклонён: в нём объявлен тип документа (DTD)")},
        {"/endless/", QStringLiteral("В папке больше 100000 элементов, такой список не читается")},
    };
    for (const auto& c : cases) {
        try {
            runTask(client.list(peer.url(QString::fromLatin1(c.path))));
            ADD_FAILURE() << c.path << " was read";
        } catch (const WebDavException& error) {
            EXPECT_EQ(error.message(), c.refusal) << c.path;
        }
    }
    // The client has its error before the server notices the closed connection. The loop must run
    // on until the handler's write fails; after that `sent` no longer changes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return clientLeft; }, 20000));
    // Leaves room above the 5.5 MB needed for data still held in buffers, yet is half of what a
    // client that read to the end would have drawn.
    EXPECT_LT(sent, 32LL * 1024 * 1024);
}

} // namespace
} // namespace orbvane::test
