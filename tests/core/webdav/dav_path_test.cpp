/*
 * Feeds tables of raw paths, headers and names to the small parsing functions behind file requests
 * and compares the results with exact values. Paths are split into segments, joined to a root or
 * turned back into links; range headers become byte positions; file names become content types.
 * The functions are called directly, with no server and no files, and no test depends on another.
 */
#include "core/webdav/byte_range.h"
#include "core/webdav/content_types.h"
#include "core/webdav/dav_path.h"

#include <gtest/gtest.h>

namespace orbvane {
namespace {

// Percent codes are decoded before the split, so an encoded slash separates and encoded dots count
// as dots. "/a%2f..%2f..%2fetc" becomes a, .., .., etc: the first .. removes a, the second finds
// nothing left to remove, and etc remains.
TEST(DavPath, SafeSegmentsNeverClimbAboveTheRoot)
{
    const struct {
        QByteArray path;
        QStringList segments;
    } cases[] = {
        {"/", {}},
        {"/a/../../b", {"b"}},
        {"/a/./b//c/", {"a", "b", "c"}},
        {"/../../etc/passwd", {"etc", "passwd"}},
        {"/%2e%2e/%2E%2E/etc", {"etc"}},
        {"/a%2f..%2f..%2fetc", {"etc"}},
        {"/x%2Fy", {"x", "y"}},
        {"/%D0%9A%D0%BE%D1%80%D0%B7%D0%B8%D0%BD%D0%B0/a%20b", {"Корзина", "a b"}},
        {"/a/%2e/b", {"a", "b"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DavPath::safeSegments(c.path), c.segments) << c.path.toStdString();
}

// Here .. is dropped without removing the segment before it: "../sub/../../dir" gives
// "/r/sub/dir", where safeSegments would leave only dir. Either way the result stays under "/r".
TEST(DavPath, RequestRootFromBaseHeader)
{
    const struct {
        QByteArray header;
        QString root;
    } cases[] = {
        {"", "/r"},
        {"sub%2Fdir", "/r/sub/dir"},
        {"sub/dir", "/r/sub/dir"},
        {"../sub/../../dir", "/r/sub/dir"},
        {"%2e%2e%2F%2e%2e", "/r"},
        {"%D0%B4%D0%BE%D0%BA", "/r/док"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DavPath::requestRoot("/r", c.header), c.root) << c.header.toStdString();
}

// A slash closing the prefix is not doubled in a link, and the last argument adds the closing
// slash. A prefix is stripped only when all its segments match; otherwise the segments come back
// unchanged.
TEST(DavPath, HrefsAndPrefixes)
{
    EXPECT_EQ(DavPath::href("", {}, true), "/");
    EXPECT_EQ(DavPath::href("/relay/dev/", {"a b", "ä&"}, false), "/relay/dev/a%20b/%C3%A4%26");
    EXPECT_EQ(DavPath::href("/p", {"dir"}, true), "/p/dir/");
    EXPECT_EQ(DavPath::stripPrefix({"relay", "dev", "x"}, "/relay/dev/"), QStringList{"x"});
    EXPECT_EQ(DavPath::stripPrefix({"relay", "x"}, "/relay/dev"), (QStringList{"relay", "x"}));
    EXPECT_EQ(DavPath::xmlEscape(R"(a&b<c>"d")"), "a&amp;b&lt;c&gt;&quot;d&quot;");
}

// Both ends are inclusive, so 100 bytes end at 99. A header without a usable form gives no range
// at all, while a well-formed one that fits nothing gives a range marked unsatisfiable. "-10"
// counts from the end, 100 - 10 = 90, and "-500" stops at 0. A bound that is not a number counts
// as left open: "x-5" starts at 0 and "5-x" runs to 99.
TEST(ByteRange, ParsesTheForms)
{
    const qint64 size = 100;
    const struct {
        QByteArray header;
        std::optional<ByteRange> range;
    } cases[] = {
        {"", std::nullopt},
        {"items=0-1", std::nullopt},
        {"bytes=0-", ByteRange{.start = 0, .end = 99, .satisfiable = true}},
        {"bytes=10-19", ByteRange{.start = 10, .end = 19, .satisfiable = true}},
        {"bytes=90-500", ByteRange{.start = 90, .end = 99, .satisfiable = true}},
        {"bytes=-10", ByteRange{.start = 90, .end = 99, .satisfiable = true}},
        {"bytes=-500", ByteRange{.start = 0, .end = 99, .satisfiable = true}},
        {"bytes=x-5", ByteRange{.start = 0, .end = 5, .satisfiable = true}},
        {"bytes=5-x", ByteRange{.start = 5, .end = 99, .satisfiable = true}},
        {"bytes=20-10", ByteRange{.start = 20, .end = 10, .satisfiable = false}},
        {"bytes=150-", ByteRange{.start = 150, .end = 99, .satisfiable = false}},
        {"bytes=-0", ByteRange{.start = 0, .end = 0, .satisfiable = false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ByteRange::parse(c.header, size), c.range) << c.header.toStdString();
}

// Letter case does not matter, and a name without an extension gets the general binary type.
TEST(ContentTypes, ByExtension)
{
    EXPECT_EQ(contentTypeForName("a.JPG"), "image/jpeg");
    EXPECT_EQ(contentTypeForName("x.tar.gz"), "application/octet-stream");
    EXPECT_EQ(contentTypeForName("README"), "application/octet-stream");
    EXPECT_EQ(contentTypeForName("r.docx"), "application/vnd.openxmlformats-officedocument.wordprocessingml.document");
    EXPECT_EQ(contentTypeForName("v.mkv"), "video/x-matroska");
}

} // namespace
} // namespace orbvane
