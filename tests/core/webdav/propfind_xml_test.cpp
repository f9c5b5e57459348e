// The UTF-8 writers of PROPFIND answers against the QString forms they
// replace.
#include "core/webdav/content_types.h"
#include "core/webdav/propfind_xml.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

// Compares PropfindXml's output with complete expected strings or with Qt's own encoders, and
// contentTypeForUtf8Name with contentTypeForName. The writers append to a std::string owned by the
// caller, so a test that reuses `out` clears it between calls. bytes() copies that string, length
// included, into a QByteArray so that it can be compared with Qt's results.
QByteArray bytes(const std::string& text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

TEST(PropfindXml, PercentEncodingMatchesQtForEveryByte)
{
    QByteArray all;
    // Starts at 1, so 255 byte values are compared and the zero byte is not among them.
    for (int c = 1; c < 256; ++c)
        all += static_cast<char>(c);
    std::string out;
    PropfindXml::appendPercentEncoded(out, all);
    EXPECT_EQ(bytes(out), all.toPercentEncoding());
    // The non-ASCII letters are encoded per UTF-8 byte on both sides: "ü" gives %C3%BC, a space
    // %20.
    const QString name = QStringLiteral("ünï cödé & #?%.txt");
    out.clear();
    PropfindXml::appendPercentEncoded(out, name.toUtf8());
    EXPECT_EQ(bytes(out), QUrl::toPercentEncoding(name));
}

TEST(PropfindXml, ResponsesOfAFileAndAFolder)
{
    PropfindXml xml;
    DavEntryStat file;
    file.exists = true;
    file.size = 1234;
    file.mtimeSecs = 1577934245; // Thu, 02 Jan 2020 03:04:05 GMT
    std::string out;
    // The parent href comes already escaped and passes through as it is; the name comes raw and is
    // percent-encoded in the href but XML-escaped in the display name. The type ignores the case
    // of ".PDF".
    const auto hashAt = xml.appendChild(out, "/r/a&amp;b/", "x <&> \"y\".PDF", file);
    EXPECT_EQ(bytes(out), "<D:response><D:href>/r/a&amp;b/x%20%3C%26%3E%20%22y%22.PDF</D:href><D:propstat><D:prop>"
                          "<D:displayname>x &lt;&amp;&gt; &quot;y&quot;.PDF</D:displayname>"
                          "<D:getlastmodified>Thu, 02 Jan 2020 03:04:05 GMT</D:getlastmodified><D:resourcetype/>"
                          "<D:getcontentlength>1234</D:getcontentlength>"
                          "<D:getcontenttype>application/pdf</D:getcontenttype></D:prop>"
                          "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>");
    // The returned offset is where a hash element can be inserted. An offset of -1 would turn into
    // npos here, keep the whole string and fail the check.
    EXPECT_TRUE(bytes(out.substr(0, static_cast<size_t>(hashAt))).endsWith("</D:getcontenttype>"));

    DavEntryStat folder = file;
    folder.isDir = true;
    folder.size = 0;
    out.clear();
    // A folder has no place for a hash: the result is -1, and the hash passed in must not appear
    // below.
    EXPECT_EQ(xml.appendResponse(out, "/d/", "d", folder, "ignored"), -1);
    EXPECT_EQ(bytes(out), "<D:response><D:href>/d/</D:href><D:propstat><D:prop><D:displayname>d</D:displayname>"
                          "<D:getlastmodified>Thu, 02 Jan 2020 03:04:05 GMT</D:getlastmodified>"
                          "<D:resourcetype><D:collection/></D:resourcetype></D:prop>"
                          "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>");
    out.clear();
    xml.appendResponse(out, "/f", "f", file, "abc");
    EXPECT_NE(out.find("</D:getcontenttype><n:contenthash>abc</n:contenthash></D:prop>"), std::string::npos);
}

TEST(ContentTypes, Utf8NamesAgreeWithQStringNames)
{
    // The odd letters test case folding: U+212A lowers to a plain "k", while U+FF34 lowers to a
    // letter outside ASCII.
    const QString names[] = {
        QStringLiteral("a.JPG"),      QStringLiteral("x.tar.gz"),   QStringLiteral("README"),
        QStringLiteral("r.docx"),     QStringLiteral("v.MkV"),      QStringLiteral("dot."),
        QStringLiteral(".txt"),       QStringLiteral("é.pdf"),      QStringLiteral("long.extension"),
        QStringLiteral("k.apk"),      QStringLiteral("m.m\u212Av"), QStringLiteral("a.\u0130pk"),
        QStringLiteral("a.ap\u212A"), QStringLiteral("q.\uFF34xt"), QStringLiteral("w.WEBM"),
    };
    for (const auto& name : names)
        EXPECT_EQ(contentTypeForUtf8Name(name.toUtf8()), contentTypeForName(name)) << name.toStdString();
    // Agreement alone would also hold if both functions missed the type, so one folded name is
    // pinned to its value.
    EXPECT_EQ(contentTypeForUtf8Name(QStringLiteral("m.m\u212Av").toUtf8()), "video/x-matroska");
}

} // namespace
} // namespace orbvane
