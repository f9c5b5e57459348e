// The web-archive reader and the local HTML loader.
#include "features/viewers/html_doc_loader.h"
#include "features/viewers/mht_reader.h"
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

TEST(MhtReader, InlinesQuotedImageReferencesOfABuiltArchive)
{
    const QString html = extractHtmlFromMht(kBuiltArchive);
    const QString uri = QStringLiteral("data:image/png;base64,iVBORw0KGgo=AAAA");
    EXPECT_TRUE(html.startsWith(QStringLiteral("<html>")));
    EXPECT_TRUE(html.contains(QLatin1Char('"') + uri + QLatin1Char('"'))) << html.toStdString();
    EXPECT_TRUE(html.contains(QLatin1Char('\'') + uri + QLatin1Char('\'')));
    // Unquoted references stay.
    EXPECT_TRUE(html.contains(QStringLiteral("src=https://example.org/a.png>")));
}

TEST(MhtReader, ContentIdAndTheLastHtmlPart)
{
    const QString text = QStringLiteral(
        "Content-Type: multipart/related; boundary=B1\n\n"
        "--B1\nContent-Type: text/html\n\n<p>first</p>\n"
        "--B1\nContent-Type: text/html\n\n<p>second <img src=\"cid:img1\"><img src='cid:img1'></p>\n"
        "--B1\nContent-Type: image/gif\nContent-ID: <img1>\nContent-Transfer-Encoding: base64\n\nR0lG\nODlh\n"
        "--B1--\n");
    const QString html = extractHtmlFromMht(text);
    EXPECT_TRUE(html.startsWith(QStringLiteral("<p>second")));
    EXPECT_EQ(html.count(QStringLiteral("data:image/gif;base64,R0lGODlh")), 2);
    EXPECT_FALSE(html.contains(QStringLiteral("cid:img1")));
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

// --- loading a local file -------------------------------------------------------------------------

TEST(HtmlDocLoader, ReadsUnpacksAndStripsByName)
{
    const test::TempDir dir;
    const QString mht = dir.write(QStringLiteral("notes.MHTML"), kBuiltArchive.toUtf8());
    const QString plain = dir.write(QStringLiteral("page.html"), kBuiltArchive.toUtf8());
    const QString clip =
        dir.write(QStringLiteral("clip.htm"), QByteArray("Version:0.9\r\nStartHTML:000\r\n<!DOCTYPE html><p>hi</p>"));
    const QString broken = dir.write(QStringLiteral("bad.html"), QByteArray("<p>\xff\xfe</p>"));

    EXPECT_EQ(loadLocalHtml(mht), extractHtmlFromMht(kBuiltArchive));
    // Only ".mht"/".mhtml" names are unpacked.
    EXPECT_EQ(loadLocalHtml(plain), kBuiltArchive);
    EXPECT_EQ(loadLocalHtml(clip), QStringLiteral("<!DOCTYPE html><p>hi</p>"));
    EXPECT_EQ(loadLocalHtml(broken), std::nullopt);
    EXPECT_EQ(loadLocalHtml(dir.filePath(QStringLiteral("missing.html"))), std::nullopt);
}

} // namespace
} // namespace orbvane
