// The web-archive reader, the local HTML loader and the page's pictures.
#include "core/capture/mht_archive.h"
#include "features/viewers/html_doc_loader.h"
#include "features/viewers/mht_reader.h"
#include "tests/support/hostile_files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace orbvane {
namespace {

const QString kBuiltArchive =
    QStringLiteral("From: <Saved by Orbvane>\r\n"
                   "MIME-Version: 1.0\r\n"
                   "Content-Type: multipart/related; type=\"text/html\"; boundary=\"----=_NextPart_000\"\r\n"
                   "\r\n"
                   "------=_NextPart_000\r\n"
                   "Content-Type: text/html; charset=\"utf-8\"\r\n"
                   "Content-Transfer-Encoding: 8bit\r\n"
                   "Content-Location: https://example.org/\r\n"
                   "\r\n"
                   "<html><body><img src=\"https://example.org/a.png\"><img src='https://example.org/a.png'>"
                   "<img src=https://example.org/a.png></body></html>\r\n"
                   "------=_NextPart_000\r\n"
                   "Content-Type: image/png\r\n"
                   "Content-Transfer-Encoding: base64\r\n"
                   "Content-Location: https://example.org/a.png\r\n"
                   "\r\n"
                   "iVBORw0KGgo=\r\n"
                   "AAAA\r\n"
                   "------=_NextPart_000--\r\n");

// --- shapes that come back unchanged --------------------------------------------------------------

TEST(MhtReader, UnrecognisedShapesComeBackUnchanged)
{
    const QString noBoundary = QStringLiteral("Content-Type: multipart/related\r\n\r\n<html>x</html>");
    const QString unusedBoundary = QStringLiteral("Content-Type: multipart/related; boundary=\"zz\"\r\n\r\n<html/>");
    const QString noHtml = QStringLiteral(
        "Content-Type: multipart/related; boundary=b\r\n\r\n--b\r\nContent-Type: image/png\r\n\r\nAAAA\r\n--b--\r\n");
    for (const QString& text : {noBoundary, unusedBoundary, noHtml})
        EXPECT_EQ(extractHtmlFromMht(text), text);
}

// --- documents and images -------------------------------------------------------------------------

TEST(MhtReader, QuotedImageReferencesNameTheDecodedPart)
{
    const HtmlDocSource page = readMhtArchive(kBuiltArchive);
    EXPECT_TRUE(page.html.startsWith(QStringLiteral("<html>")));
    EXPECT_TRUE(page.html.contains(QStringLiteral("\"mht-part:1\""))) << page.html.toStdString();
    EXPECT_TRUE(page.html.contains(QStringLiteral("'mht-part:1'")));
    // Unquoted references stay.
    EXPECT_TRUE(page.html.contains(QStringLiteral("src=https://example.org/a.png>")));
    ASSERT_EQ(page.pictures.size(), 1);
    EXPECT_EQ(page.pictures.first().first, QStringLiteral("mht-part:1"));
    EXPECT_EQ(page.pictures.first().second, QByteArray::fromBase64("iVBORw0KGgo=AAAA"));
}

// The page is the part the archive's "start" names by Content-ID, else its
// first HTML part; an image is found by "cid:" too.
TEST(MhtReader, ThePageIsThePartTheArchiveNames)
{
    const QString parts = QStringLiteral(
        "--B1\nContent-Type: text/html\nContent-ID: <one>\n\n<p>first</p>\n"
        "--B1\nContent-Type: text/html\nContent-ID: <two>\n\n<p>second <img src=\"cid:img1\"><img "
        "src='cid:img1'></p>\n"
        "--B1\nContent-Type: image/gif\nContent-ID: <img1>\nContent-Transfer-Encoding: base64\n\nR0lG\nODlh\n"
        "--B1--\n");
    const QString plain = QStringLiteral("Content-Type: multipart/related; boundary=B1\n\n") + parts;
    const QString started = QStringLiteral("Content-Type: multipart/related; boundary=B1;\n"
                                           "\tstart=\"<two>\"; type=\"text/html\"\n\n") +
                            parts;
    EXPECT_EQ(extractHtmlFromMht(plain), QStringLiteral("<p>first</p>\n"));
    const HtmlDocSource page = readMhtArchive(started);
    EXPECT_TRUE(page.html.startsWith(QStringLiteral("<p>second")));
    EXPECT_EQ(page.html.count(QStringLiteral("mht-part:2")), 2);
    EXPECT_FALSE(page.html.contains(QStringLiteral("cid:img1")));
    ASSERT_EQ(page.pictures.size(), 1);
    EXPECT_EQ(page.pictures.first().second, QByteArray("GIF89a"));
}

// Read by its structure: a part's headers end at its first blank line, a
// delimiter is a line of its own, and only a part's Content-Type says what
// it is. Each page went wrong before: a CRLF blank line inside the HTML
// dropped what came before it; an image whose address or type held
// "text/html" replaced the page; a page address that held the boundary
// showed the raw archive.
TEST(MhtReader, PagesSavedByTheWriterReadBackWhole)
{
    const QString html = QStringLiteral("<p>before</p>\r\n\r\n<p>after</p>");
    const QString boundaryInAddress = QStringLiteral("https://example.org/?q=") + MhtArchive::kBoundary;
    const struct {
        const char* what;
        std::optional<QString> source;
        QList<MhtPart> parts;
    } cases[] = {
        {"a CRLF blank line in the page", QStringLiteral("https://example.org/"), {}},
        {"an image addressed text/html",
         std::nullopt,
         {{QStringLiteral("https://example.org/text/html"), "image/png", "png"}}},
        {"an image typed text/html",
         std::nullopt,
         {{QStringLiteral("https://example.org/a.png"), "image/png; x=text/html", "png"}}},
        {"the boundary in the page's address", boundaryInAddress, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray archive = MhtArchive::write(html, c.source, c.parts);
        EXPECT_EQ(extractHtmlFromMht(QString::fromUtf8(archive)), html + QLatin1Char('\n'));
    }
    // An archive of another writer whose address holds its boundary.
    const QString foreign = QStringLiteral("Content-Type: multipart/related; boundary=\"zz\"\n\n"
                                           "--zz\nContent-Type: text/html\nContent-Location: https://h/--zz\n\n"
                                           "<p>page</p>\n--zz--\n");
    EXPECT_EQ(extractHtmlFromMht(foreign), QStringLiteral("<p>page</p>\n"));
}

// One picture named 4,000 times: 0.4 MB of archive became 2.8 GB when each
// reference got its own copy of the picture as a data address.
TEST(MhtReader, APictureNamedThousandsOfTimesIsDecodedOnce)
{
    const QByteArray picture = test::pngPicture(64, 64, true);
    const QByteArray archive = test::mhtNamingOnePicture(picture, 4000);
    const HtmlDocSource page = readMhtArchive(QString::fromUtf8(archive));
    ASSERT_EQ(page.pictures.size(), 1);
    EXPECT_EQ(page.pictures.first().second, picture);
    EXPECT_EQ(page.html.count(QStringLiteral("\"mht-part:1\"")), 4000);
    EXPECT_LT(page.html.size(), 4000 * 40);
    const HtmlDocContent content = prepareHtmlDoc(page);
    EXPECT_EQ(content.images.size(), 1);
    EXPECT_EQ(decodedBytesOf(content), 64 * 64 * 4);
}

TEST(MhtReader, QuotedPrintableHtmlPart)
{
    const QString text =
        QStringLiteral("Content-Type: multipart/related; boundary=\"q\"\r\n\r\n"
                       "--q\r\nContent-Type: text/html\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
                       "caf=C3=A9 =3D x=\r\nyz\r\n--q--\r\n");
    EXPECT_EQ(extractHtmlFromMht(text), QStringLiteral("café = xyz\r\n"));
}

// --- quoted-printable and bodies ------------------------------------------------------------------

TEST(MhtReader, QuotedPrintableKeepsWhatIsNotAnEscape)
{
    EXPECT_EQ(decodeQuotedPrintable(QStringLiteral("caf=C3=A9 =3D x=\r\nyz")), QStringLiteral("café = xyz"));
    EXPECT_EQ(decodeQuotedPrintable(QStringLiteral("a=ZZb")), QStringLiteral("a=ZZb"));
    EXPECT_EQ(decodeQuotedPrintable(QStringLiteral("end=")), QStringLiteral("end="));
    EXPECT_EQ(decodeQuotedPrintable(QStringLiteral("x=4")), QStringLiteral("x=4"));
}

TEST(MhtReader, BodyDecodingByEncoding)
{
    EXPECT_EQ(decodeMhtBody(QStringLiteral("aGVs\nbG8="), QStringLiteral("base64"), true), QStringLiteral("hello"));
    EXPECT_EQ(decodeMhtBody(QStringLiteral("aGVsbG8="), QStringLiteral("base64"), false), QStringLiteral("aGVsbG8="));
    EXPECT_EQ(decodeMhtBody(QStringLiteral("!!!"), QStringLiteral("base64"), true), QStringLiteral("!!!"));
    EXPECT_EQ(decodeMhtBody(QStringLiteral("a=3Db"), QStringLiteral("8bit"), true), QStringLiteral("a=3Db"));
}

// --- a page's pictures ------------------------------------------------------------------------

// Small pictures of one colour decode to far more than the page: past the
// budget they are left out, the first ones kept; every inlined address
// leaves the HTML for a short name.
TEST(HtmlDocPictures, InlinedPicturesDecodeWithinTheBudget)
{
    const QByteArray picture = test::pngPicture(500, 500, false);
    const QByteArray page = test::pageWithInlinedPictures(picture, 20);
    const HtmlDocBudget budget{.pictureMb = 64, .totalBytes = qint64(8) << 20};
    const HtmlDocContent content = prepareHtmlDoc({QString::fromLatin1(page), {}}, budget);
    EXPECT_LE(decodedBytesOf(content), budget.totalBytes);
    EXPECT_EQ(content.images.size(), 8);
    EXPECT_TRUE(content.images.contains(QStringLiteral("inline-picture:0")));
    EXPECT_FALSE(content.images.contains(QStringLiteral("inline-picture:19")));
    EXPECT_FALSE(content.html.contains(QStringLiteral("data:image")));
    EXPECT_EQ(content.html.count(QStringLiteral("\"inline-picture:")), 20);
    EXPECT_LT(content.html.size(), 20 * 64);
}

// --- loading a local file -------------------------------------------------------------------------

TEST(HtmlDocLoader, ReadsUnpacksAndStripsByName)
{
    const test::TempDir dir;
    const QString mht = dir.write(QStringLiteral("notes.MHTML"), kBuiltArchive.toUtf8());
    const QString plain = dir.write(QStringLiteral("page.html"), kBuiltArchive.toUtf8());
    const QString clip =
        dir.write(QStringLiteral("clip.htm"), QByteArray("Version:0.9\r\nStartHTML:000\r\n<!DOCTYPE html><p>hi</p>"));
    const QString broken = dir.write(QStringLiteral("bad.html"), QByteArray("<p>\xff\xfe</p>"));

    ASSERT_TRUE(loadLocalHtml(mht).has_value());
    EXPECT_EQ(loadLocalHtml(mht)->html, extractHtmlFromMht(kBuiltArchive));
    EXPECT_EQ(loadLocalHtml(mht)->pictures.size(), 1);
    // Only ".mht"/".mhtml" names are unpacked.
    EXPECT_EQ(loadLocalHtml(plain)->html, kBuiltArchive);
    EXPECT_EQ(loadLocalHtml(clip)->html, QStringLiteral("<!DOCTYPE html><p>hi</p>"));
    EXPECT_FALSE(loadLocalHtml(broken).has_value());
    EXPECT_FALSE(loadLocalHtml(dir.filePath(QStringLiteral("missing.html"))).has_value());
}

} // namespace
} // namespace orbvane
