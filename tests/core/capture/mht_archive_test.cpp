/*
 * Checks how a saved page becomes one MHT file: image addresses are collected from the HTML, the
 * images are fetched, and the page and its parts are written between boundary lines. The archive
 * tests work on plain strings and compare bytes. The fetch tests run against a local HTTP server
 * that records its requests, so they can check what was asked for as well as what was kept. Since
 * that server is on loopback, which the fetcher normally refuses, the fixture has to allow it.
 */
#include "core/capture/mht_archive.h"
#include "core/capture/mht_image_fetcher.h"
#include "core/concurrency/executors.h"
#include "core/http/http_request.h"
#include "core/http/http_response.h"
#include "core/net/http_client.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

TEST(MhtArchive, WithoutImagesTheArchiveIsTheHeadersTheHtmlAndTheClosingLine)
{
    const QString html = QStringLiteral("<html><p>hi</p></html>");
    EXPECT_EQ(MhtArchive::write(html, std::nullopt, {}),
              QByteArray("From: <Saved by Halvora Connect>\n"
                         "Subject: Saved page\n"
                         "MIME-Version: 1.0\n"
                         "Content-Type: multipart/related; boundary=\"----=_TeskMHT_Part\"\n"
                         "\n"
                         "------=_TeskMHT_Part\n"
                         "Content-Type: text/html; charset=\"utf-8\"\n"
                         "Content-Transfer-Encoding: 8bit\n"
                         "\n"
                         "<html><p>hi</p></html>\n"
                         "------=_TeskMHT_Part--\n"));
    // With a source the page gets a Content-Location line as its last header, and each image names
    // its own address the same way, which is how a reader matches the parts to the addresses in
    // the page.
    const QByteArray withSource = MhtArchive::write(html, QStringLiteral("https://example.org/p"),
                                                    {{"https://example.org/a.png", "image/png", QByteArray(58, 'x')}});
    EXPECT_TRUE(withSource.contains("Content-Transfer-Encoding: 8bit\nContent-Location: https://example.org/p\n\n"));
    EXPECT_TRUE(withSource.contains("------=_TeskMHT_Part\nContent-Type: image/png\nContent-Transfer-Encoding: "
                                    "base64\nContent-Location: https://example.org/a.png\n\n"));
    // Lines end in a bare "\n" throughout, the headers included.
    EXPECT_FALSE(withSource.contains('\r'));
}

TEST(MhtArchive, Base64LinesAreSeventySixCharacters)
{
    // Base64 turns 3 bytes into 4 characters, so 57 bytes fill one line of 76 exactly. The 58th
    // byte starts a second line, padded to 4 characters. Only two pieces come out of the split, so
    // no line break follows the last line.
    EXPECT_EQ(MhtArchive::base64Lines(QByteArray(57, 'a')).size(), 76);
    const QStringList lines = MhtArchive::base64Lines(QByteArray(58, 'a')).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].size(), 76);
    EXPECT_EQ(lines[1].size(), 4);
    const QByteArray archive =
        MhtArchive::write({}, std::nullopt, {{"https://h/x.png", "image/png", QByteArray(57, 'a')}});
    // The image data ends without a line break of its own, so write adds the one that sets it
    // apart from the closing line.
    EXPECT_TRUE(
        archive.endsWith(MhtArchive::base64Lines(QByteArray(57, 'a')).toLatin1() + "\n------=_TeskMHT_Part--\n"));
}

TEST(MhtArchive, ABoundaryInThePageGetsARandomSuffix)
{
    // The page holds a line that looks just like a delimiter. With the fixed boundary a reader
    // would end the page there.
    const QString html = QStringLiteral("<pre>\n------=_TeskMHT_Part\nContent-Type: text/plain\n</pre>");
    const QByteArray archive = MhtArchive::write(html, std::nullopt, {});
    // Skips the 10 characters of boundary=" to reach the value, which runs up to the next quote.
    const qsizetype at = archive.indexOf("boundary=\"") + 10;
    const QString boundary = QString::fromUtf8(archive.mid(at, archive.indexOf('"', at) - at));
    EXPECT_TRUE(boundary.startsWith(MhtArchive::kBoundary + QLatin1Char('_'))) << boundary.toStdString();
    EXPECT_FALSE(html.contains(boundary));
    EXPECT_TRUE(archive.endsWith(("--" + boundary + "--\n").toUtf8()));
    // One opening delimiter and the closing line, which begins with the same text. The page's own
    // line lacks the suffix and does not count, nor does the header, where a quote and not "--"
    // stands before the boundary.
    EXPECT_EQ(archive.count(("--" + boundary).toUtf8()), 2);
    // A page free of the fixed boundary keeps it, so its archive is the same on each save.
    EXPECT_EQ(MhtArchive::boundaryFor(QStringLiteral("<p>plain</p>"), {}), MhtArchive::kBoundary);
}

// Whatever holds the fixed boundary (the page, its address, a part's
// address or type), the archive's boundary occurs nowhere in what is
// written but its own delimiter lines: a page saved from an address that
// held it opened as the raw archive.
TEST(MhtArchive, TheBoundaryOccursNowhereInWhatIsWritten)
{
    const QString fixed = MhtArchive::kBoundary;
    const struct {
        QString html;
        std::optional<QString> source;
        QList<MhtPart> parts;
    } cases[] = {
        {QStringLiteral("<p>") + fixed + QStringLiteral("</p>"), std::nullopt, {}},
        {QStringLiteral("<p>x</p>"), QStringLiteral("https://example.org/?q=") + fixed, {}},
        {QStringLiteral("<p>x</p>"), std::nullopt, {{QStringLiteral("https://h/") + fixed, "image/png", "png"}}},
        {QStringLiteral("<p>x</p>"), std::nullopt, {{"https://h/a.png", "image/png;x=" + fixed, "png"}}},
    };
    for (const auto& c : cases) {
        const QByteArray archive = MhtArchive::write(c.html, c.source, c.parts);
        const QString boundary = MhtArchive::boundaryFor(c.html, c.parts, c.source);
        const qsizetype at = archive.indexOf("boundary=\"") + 10;
        // The boundary is read back from the archive because the suffix is random: the one from
        // the separate boundaryFor call need not match it, so that one is only checked for its
        // prefix.
        const QByteArray written = archive.mid(at, archive.indexOf('"', at) - at);
        EXPECT_NE(written, fixed.toUtf8()) << archive.toStdString();
        // The header's mention, then one delimiter line a part and the
        // closing one.
        EXPECT_EQ(archive.count(written), 1 + 1 + c.parts.size() + 1) << archive.toStdString();
        EXPECT_TRUE(boundary.startsWith(fixed + QLatin1Char('_')));
    }
}

TEST(MhtArchive, ImageAddressesInDocumentOrderResolvedAndOnce)
{
    const QString html = QStringLiteral(
        "<IMG src='data:image/png;base64,AAAA'><img alt=x src=\"/a.jpg\">"
        "<img srcset=\"b.jpg 1x, c.jpg 2x\" src=\"a.jpg\"><img src=\"https://cdn.example.org/d.png\">"
        "<img src=\"javascript:alert(1)\"><img src=\"https://cdn.example.org/d.png\"><imgx src=\"e.jpg\">");
    // Relative addresses resolve against the page, so "/a.jpg" goes to the root and "a.jpg" into
    // /dir/. Within a tag src comes before srcset, whatever their order in the text, and srcset
    // gives only its first candidate, so c.jpg is missing. The data: and javascript: addresses are
    // left out, <imgx> is not an image tag, and the repeated d.png is listed once.
    EXPECT_EQ(MhtArchive::imageUrlsOf(html, QStringLiteral("https://example.org/dir/page.html")),
              (QStringList{"https://example.org/a.jpg", "https://example.org/dir/a.jpg",
                           "https://example.org/dir/b.jpg", "https://cdn.example.org/d.png"}));
    // With no page address there is nothing to resolve against, so only the absolute address
    // remains.
    EXPECT_EQ(MhtArchive::imageUrlsOf(html, std::nullopt), QStringList{"https://cdn.example.org/d.png"});
}

TEST(MhtImageFetcher, PublicAddressesOnly)
{
    const std::pair<const char*, bool> cases[] = {
        {"93.184.216.34", true},     {"2606:2800:220:1::1", true}, {"127.0.0.1", false},  {"::1", false},
        {"10.1.2.3", false},         {"172.16.0.1", false},        {"172.32.0.1", true},  {"192.168.1.1", false},
        {"169.254.169.254", false},  {"100.64.0.1", false},        {"100.128.0.1", true}, {"224.0.0.1", false},
        {"0.0.0.0", false},          {"fe80::1", false},           {"fd00::1", false},    {"ff02::1", false},
        {"::ffff:127.0.0.1", false}, {"::ffff:8.8.8.8", true},
    };
    for (const auto& [address, expected] : cases)
        EXPECT_EQ(MhtImageFetcher::isPublicAddress(QHostAddress(QString::fromLatin1(address)), false), expected)
            << address;
    // The flag opens loopback and nothing else: the private address stays refused.
    EXPECT_TRUE(MhtImageFetcher::isPublicAddress(QHostAddress(QStringLiteral("127.0.0.1")), true));
    EXPECT_FALSE(MhtImageFetcher::isPublicAddress(QHostAddress(QStringLiteral("10.0.0.1")), true));
}

class MhtFetchTest : public ::testing::Test {
protected:
    test::FakeHttpServer server;
    Executors executors{Executors::Options{.cpuThreads = 1, .ioThreads = 2}};
    HttpClient http;

    // Allows loopback whatever the caller passes, since the test server could not be reached
    // otherwise. A test of the refusal has to build its own fetcher.
    MhtImageFetcher fetcher(MhtImageFetcher::Options options = {})
    {
        options.allowLoopback = true;
        return MhtImageFetcher(http, executors, options);
    }
    // An address on the test server, so that relative image paths resolve to that server and share
    // the page's host.
    QString page() const { return server.url(QStringLiteral("/page.html")).toString(); }
    static QString imgs(const QStringList& paths)
    {
        QString html;
        for (const QString& path : paths)
            html += QStringLiteral("<img src=\"") + path + QStringLiteral("\">");
        return html;
    }
};

TEST_F(MhtFetchTest, KeepsImagesByTypeAndSizeAndSendsTheRefererToThePageHostOnly)
{
    // Already over the fetcher's size limit: the declared body below has exactly this length and
    // is dropped.
    const qint64 tenMiB = 10 * 1024 * 1024;
    // The parameter after the semicolon is cut off, and the part is stored as plain image/png.
    server.on("GET", "/typed.png", test::FakeHttpReply{.headers = {{"Content-Type", "image/png; x=y"}}, .body = "png"});
    // With no Content-Type the extension decides, in either letter case, giving image/gif.
    server.on("GET", "/untyped.GIF", test::FakeHttpReply{.body = "gif"});
    // The declared type is not an image, so the reply is dropped although it succeeded. The 404
    // and the empty body below are dropped as well.
    server.on("GET", "/page.css", test::FakeHttpReply{.headers = {{"Content-Type", "text/html"}}, .body = "<p>"});
    server.on("GET", "/missing.jpg", test::FakeHttpReply{.status = 404, .body = "no"});
    server.on("GET", "/empty.jpg", test::FakeHttpReply{.headers = {{"Content-Type", "image/jpeg"}}});
    server.on("GET", "/declared.jpg",
              test::FakeHttpReply{.headers = {{"Content-Type", "image/jpeg"}}, .body = QByteArray(tenMiB, 'x')});
    // No declared length: read until the limit is crossed, then dropped.
    server.on("GET", "/undeclared.jpg", [](HttpRequest&, HttpResponse& response) -> QCoro::Task<void> {
        response.setStatus(200);
        response.setHeader("Content-Type", "image/jpeg");
        co_await response.sendHead();
        for (int i = 0; i < 10; ++i)
            co_await response.write(QByteArray(1024 * 1024, 'y'));
        co_await response.end();
    });
    const QString html = imgs({"/typed.png", "/untyped.GIF", "/page.css", "/missing.jpg", "/empty.jpg", "/declared.jpg",
                               "/undeclared.jpg", "/typed.png"});
    auto images = fetcher();
    const QList<MhtPart> parts = test::runTask(images.fetchImages(html, page()));
    // Two of the seven distinct addresses survive, in page order and not in the order their
    // downloads happen to end.
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0], (MhtPart{server.url("/typed.png").toString(), "image/png", "png"}));
    EXPECT_EQ(parts[1], (MhtPart{server.url("/untyped.GIF").toString(), "image/gif", "gif"}));
    for (const test::FakeHttpRecord& request : server.requests())
        EXPECT_EQ(request.headers.value("Referer"), page().toUtf8()) << request.target.toStdString();
    EXPECT_EQ(server.requests().size(), 7); // the repeated address once

    // Another host (localhost is not 127.0.0.1 by name) gets no referer.
    const QString other = QStringLiteral("http://localhost:%1/typed.png").arg(server.port());
    test::runTask(images.fetchImages(imgs({other}), page()));
    EXPECT_FALSE(server.requests().last().headers.contains("Referer"));
}

// The limit counts addresses tried and not images kept, so the server sees 40 requests for the 45
// images on the page.
TEST_F(MhtFetchTest, TriesAtMostFortyAddresses)
{
    QStringList paths;
    for (int i = 0; i < 45; ++i) {
        const QByteArray path = "/i" + QByteArray::number(i) + ".png";
        server.on("GET", path, test::FakeHttpReply{.body = "p"});
        paths.append(QString::fromLatin1(path));
    }
    auto images = fetcher();
    EXPECT_EQ(test::runTask(images.fetchImages(imgs(paths), page())).size(), 40);
    EXPECT_EQ(server.requests().size(), 40);
}

TEST_F(MhtFetchTest, LoopbackIsRefusedUnlessAllowedAlsoAfterARedirect)
{
    server.on("GET", "/a.png", test::FakeHttpReply{.body = "a"});
    // Default options, unlike the fixture's fetcher. The empty request list shows that the address
    // is refused before anything is sent.
    MhtImageFetcher strict(http, executors);
    EXPECT_TRUE(test::runTask(strict.fetchImages(imgs({"/a.png"}), page())).isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());

    // A redirect chain longer than three hops is not followed.
    for (int i = 0; i < 5; ++i)
        server.on("GET", "/hop" + QByteArray::number(i),
                  test::FakeHttpReply{.status = 302, .headers = {{"Location", "/hop" + QByteArray::number(i + 1)}}});
    server.on("GET", "/hop5", test::FakeHttpReply{.body = "far"});
    server.on("GET", "/r.png", test::FakeHttpReply{.status = 302, .headers = {{"Location", "/a.png"}}});
    auto images = fetcher();
    // Getting from /hop0 to /hop5 takes five redirects, over the limit of three, while /r.png
    // takes a single one.
    const QList<MhtPart> parts = test::runTask(images.fetchImages(imgs({"/hop0", "/r.png"}), page()));
    ASSERT_EQ(parts.size(), 1);
    EXPECT_EQ(parts[0].url, server.url("/r.png").toString()); // as the page names it
    EXPECT_EQ(parts[0].bytes, "a");
}

TEST_F(MhtFetchTest, OneDeadlineBoundsTheWholeDownloadAndAStalledBodyIsDropped)
{
    // Ten bytes, then a long pause before the next ten.
    server.on("GET", "/stalls.png",
              test::FakeHttpReply{
                  .body = QByteArray(100, 's'), .slowChunkBytes = 10, .slowInterval = std::chrono::seconds(4)});
    server.on("GET", "/b.png", test::FakeHttpReply{.body = "b"});
    MhtImageFetcher::Options options;
    // The body pauses for 4 seconds between chunks, far longer than this, so that download is
    // given up. The other image is not affected, which leaves one part.
    options.stall = std::chrono::milliseconds(600);
    auto stalled = fetcher(options);
    EXPECT_EQ(test::runTask(stalled.fetchImages(imgs({"/stalls.png", "/b.png"}), page())).size(), 1);

    // The stall limit is now far out of the way, so only the overall deadline can end the
    // download.
    options.stall = std::chrono::seconds(30);
    options.deadline = std::chrono::milliseconds(600);
    auto bounded = fetcher(options);
    QElapsedTimer took;
    took.start();
    // When the deadline passes, the result is empty, even though /b.png answers at once.
    EXPECT_TRUE(test::runTask(bounded.fetchImages(imgs({"/stalls.png", "/b.png"}), page())).isEmpty());
    // Left alone, the slow body takes about 36 seconds: ten chunks with nine pauses of 4 seconds.
    // Staying under 20 shows that the deadline cut it short, with ample room for a slow machine.
    EXPECT_LT(took.elapsed(), 20000);
}

} // namespace
} // namespace orbvane
