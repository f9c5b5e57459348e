// The gallery's text and web-page loads against a local server: the caps
// at their exact edges, the transfer stopped at the cap, the error texts,
// UTF-8 with replacement and web archives by name.
#include "features/webdavclient/remote_page_loader.h"

#include "core/http/http_errors.h"
#include "core/http/http_response.h"
#include "core/i18n/locale_tag.h"
#include "core/net/http_client.h"
#include "core/webdav/webdav_exception.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/free_port.h"
#include "tests/support/run_task.h"

#include <QTest>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::FakeHttpReply;
using test::runTask;

// The Russian ending of a cut text, blank line included. The texts that may be cut are loaded with
// the Russian localization, so this one constant is enough.
const QString kNote = QStringLiteral("\n\n… (показан первый 1 МБ)");

// Each test gets its own server and client, so registered paths and recorded requests do not carry
// over.
class RemotePageLoaderTest : public ::testing::Test {
protected:
    // Loads without extra headers and runs the task to its end. A test that needs headers or
    // another address calls loadRemoteText itself.
    RemoteText text(const QString& path, const AppLocalizations& texts)
    {
        return runTask(loadRemoteText(client, server.url(path).toString(), {}, texts));
    }

    test::FakeHttpServer server;
    HttpClient client;
    AppLocalizations ru = lookupAppLocalizations(LocaleTag::parse(u"ru"));
};

TEST_F(RemotePageLoaderTest, TextsUpToTheCapAreWholeAndLongerOnesAreCutWithTheNote)
{
    // The cap is inclusive: a text of exactly kRemoteTextCap bytes is whole, and one byte more is
    // cut. An empty body is a valid text and not an error.
    const struct {
        qint64 size;
        bool cut;
    } cases[] = {{0, false},
                 {10, false},
                 {kRemoteTextCap - 1, false},
                 {kRemoteTextCap, false},
                 {kRemoteTextCap + 1, true},
                 {3 * kRemoteTextCap, true}};
    for (const auto& c : cases) {
        // The size is part of the path, so each case has a reply of its own on the shared server.
        const QByteArray path = "/t" + QByteArray::number(c.size) + ".txt";
        server.on("GET", path, FakeHttpReply{.body = QByteArray(c.size, 'a')});
        const RemoteText loaded = text(QString::fromLatin1(path), ru);
        EXPECT_FALSE(loaded.error.has_value()) << c.size;
        EXPECT_EQ(loaded.cut, c.cut) << c.size;
        // Counts the bytes kept from the body, without the note: a text of three times the cap
        // reports the cap. As the body is plain ASCII, bytes and characters agree, and the same
        // number gives the expected text.
        EXPECT_EQ(loaded.bytes, std::min(c.size, kRemoteTextCap)) << c.size;
        const QString expected = QString(int(std::min(c.size, kRemoteTextCap)), QLatin1Char('a'));
        EXPECT_EQ(loaded.text, c.cut ? expected + kNote : expected) << c.size;
    }
}

TEST_F(RemotePageLoaderTest, ALongTextStopsTheTransferAtTheCap)
{
    qint64 sent = 0;
    bool clientLeft = false;
    server.on("GET", "/huge.txt", [&](HttpRequest&, HttpResponse& response) -> QCoro::Task<void> {
        // The handler announces 512 MiB and sends it in pieces of 64 KiB, which would take 8192
        // writes if the client stayed to the end.
        constexpr qint64 kTotal = 512LL * 1024 * 1024;
        response.setContentLength(kTotal);
        const QByteArray piece(64 * 1024, 'z');
        try {
            while (sent < kTotal) {
                co_await response.write(piece);
                // Counted only after the write has returned, so the piece that fails when the
                // client leaves is not included.
                sent += piece.size();
            }
        } catch (const HttpConnectionClosed&) {
            clientLeft = true;
        }
    });
    const RemoteText loaded = text(QStringLiteral("/huge.txt"), ru);
    EXPECT_TRUE(loaded.cut);
    // The load returns before the handler has noticed the closed connection. Waiting here lets it
    // leave its loop while the captured locals still exist.
    EXPECT_TRUE(QTest::qWaitFor([&] { return clientLeft; }, 20000));
    // What the buffers on the way hold, not the file.
    EXPECT_LT(sent, 32LL * 1024 * 1024);
}

TEST_F(RemotePageLoaderTest, FailuresBecomeTheirTexts)
{
    server.on("GET", "/gone.txt", FakeHttpReply{.status = 404, .body = "nothing here"});
    const RemoteText gone = text(QStringLiteral("/gone.txt"), ru);
    EXPECT_EQ(gone.text, QStringLiteral("Ошибка загрузки: HTTP 404"));
    // The error and the text are the same sentence, so a caller that shows only the text still
    // shows the failure. The body of the 404 reply appears in neither.
    EXPECT_EQ(gone.error, gone.text);
    EXPECT_EQ(gone.bytes, 0);

    // The sentence comes from the localization passed to the call, so the same reply reads
    // differently here.
    const RemoteText english = text(QStringLiteral("/gone.txt"), lookupAppLocalizations(LocaleTag::parse(u"en")));
    EXPECT_EQ(english.text, QStringLiteral("Loading failed: HTTP 404"));

    // Nothing listens on that address, so there is no HTTP status to report and another sentence
    // is used. Only its beginning is compared.
    const RemoteText refused = runTask(loadRemoteText(client, test::closedLoopbackBase() + "/a.txt", {}, ru));
    ASSERT_TRUE(refused.error.has_value());
    EXPECT_TRUE(refused.text.startsWith(QStringLiteral("Не удалось загрузить файл: "))) << refused.text.toStdString();
}

TEST_F(RemotePageLoaderTest, TextIsUtf8WithMalformedBytesReplacedAndHeadersSent)
{
    // The first two escaped bytes form a valid é, while 0xff can never occur in UTF-8. Only that
    // byte becomes U+FFFD, written below as its three bytes, and the text around it survives.
    server.on("GET", "/mixed.txt", FakeHttpReply{.body = "caf\xc3\xa9 \xff ok"});
    const RemoteText loaded = runTask(loadRemoteText(client, server.url("/mixed.txt").toString(),
                                                     {{QStringLiteral("Authorization"), "Basic dTpw"}}, ru));
    EXPECT_EQ(loaded.text, QString::fromUtf8("caf\xc3\xa9 \xef\xbf\xbd ok"));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().headers.value("Authorization"), "Basic dTpw");
}

TEST_F(RemotePageLoaderTest, WebPagesAreCappedAndArchivesUnpackedByName)
{
    // A minimal archive with a single HTML part. The preamble and the boundary lines let the test
    // tell an unpacked page from the raw file.
    const QByteArray archive = "MIME-Version: 1.0\r\n"
                               "Content-Type: multipart/related; boundary=\"B\"\r\n\r\n"
                               "--B\r\nContent-Type: text/html\r\n\r\n<p>inside</p>\r\n--B--\r\n";
    server.on("GET", "/page", FakeHttpReply{.body = archive});
    // The address stays "/page", so only the name passed along can mark the reply as an archive.
    // The spellings show that the letter case of the extension does not matter.
    for (const char* name : {"Saved.MHTML", "a.mht", "b.MhT", "c.mhtml"}) {
        const RemoteHtml html = runTask(loadRemoteHtmlDoc(client, server.url("/page").toString(), {}, name));
        EXPECT_TRUE(html.mht) << name;
        EXPECT_TRUE(html.html.contains(QStringLiteral("<p>inside</p>"))) << name;
        EXPECT_FALSE(html.html.contains(QStringLiteral("MIME-Version"))) << name;
    }
    // The same bytes under an .html name come back untouched, headers and boundaries included.
    const RemoteHtml plain = runTask(loadRemoteHtmlDoc(client, server.url("/page").toString(), {}, "a.html"));
    EXPECT_FALSE(plain.mht);
    EXPECT_EQ(plain.html, QString::fromLatin1(archive));

    server.on("GET", "/big.html", FakeHttpReply{.body = QByteArray(kRemoteHtmlCap + 10, 'h')});
    const RemoteHtml big = runTask(loadRemoteHtmlDoc(client, server.url("/big.html").toString(), {}, "big.html"));
    EXPECT_EQ(big.bytes, kRemoteHtmlCap);
    // The page is cut to exactly the cap, and unlike a text it gets no note. One byte per
    // character makes both numbers equal.
    EXPECT_EQ(big.html.size(), kRemoteHtmlCap);

    server.on("GET", "/missing.html", FakeHttpReply{.status = 404});
    // A page that fails throws instead of returning an error text. The explicit failure after the
    // call is needed because a load that succeeds would otherwise pass unnoticed.
    try {
        runTask(loadRemoteHtmlDoc(client, server.url("/missing.html").toString(), {}, "missing.html"));
        ADD_FAILURE() << "a 404 page loaded";
    } catch (const WebDavException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("HTTP 404"));
    }
}

} // namespace
} // namespace orbvane
