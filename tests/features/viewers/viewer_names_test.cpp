// How the viewers tell files apart by name, and which page the pager picks.
#include "core/files/file_kinds.h"
#include "features/viewers/viewer_page_kind.h"

#include <gtest/gtest.h>

namespace orbvane {
namespace {

// One row holds a file name, the answer expected from each of the four name tests, and the page
// the pager picks. The flags are independent of each other: "clip.ts" is both video and text,
// while "drawing.svg", "photo.HEIC" and "song.mp3" set none of them and still get a page of their
// own.
struct NameCase {
    const char* name;
    bool video;
    bool pdf;
    bool text;
    bool htmlDoc;
    // The word for the page kind. A name without a known ending expects "auto", which covers
    // "data.bin", "Makefile" and the bare "pdf", where the letters are the whole name and not an
    // ending.
    const char* page;
};

// The pager's order decides overlaps: text before video (".ts"), image
// before everything (".svg" as vector).
const NameCase kNames[] = {
    {"clip.ts", true, false, true, false, "text"},
    {"a.TS", true, false, true, false, "text"},
    {"movie.MP4", true, false, false, false, "video"},
    {"film.mkv", true, false, false, false, "video"},
    {"book.pdf", false, true, false, false, "pdf"},
    {"Book.PDF", false, true, false, false, "pdf"},
    {"notes.MHTML", false, false, false, true, "html"},
    {"page.html", false, false, false, true, "html"},
    {"page.xhtml", false, false, false, true, "html"},
    {"readme.md", false, false, true, false, "text"},
    {"build.makefile", false, false, true, false, "text"},
    {"Makefile", false, false, false, false, "auto"},
    {"Dockerfile", false, false, false, false, "auto"},
    {"site.url", false, false, true, false, "text"},
    {"drawing.svg", false, false, false, false, "svg"},
    {"photo.HEIC", false, false, false, false, "photo"},
    {"song.mp3", false, false, false, false, "audio"},
    {"data.bin", false, false, false, false, "auto"},
    {"/some/folder/report.pdf", false, true, false, false, "pdf"},
    {"pdf", false, false, false, false, "auto"},
};

TEST(ViewerNames, TestsAndPageKinds)
{
    for (const NameCase& c : kNames) {
        const QString name = QString::fromUtf8(c.name);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isVideoName(name), c.video);
        EXPECT_EQ(isPdfName(name), c.pdf);
        EXPECT_EQ(isTextName(name), c.text);
        EXPECT_EQ(isHtmlDocName(name), c.htmlDoc);
        // Checks the choice of page and its word in one go, so a change to either one fails here.
        EXPECT_EQ(viewerPageKindWord(viewerPageKindOf(name)), QString::fromUtf8(c.page));
    }
}

TEST(ViewerNames, DisplayNameIgnoresOneTrailingSlash)
{
    EXPECT_EQ(viewerDisplayName(QStringLiteral("/a/b/photo.jpg")), QStringLiteral("photo.jpg"));
    // The slash is dropped before the last segment is taken, so a folder path gives "b" and not an
    // empty name.
    EXPECT_EQ(viewerDisplayName(QStringLiteral("/a/b/")), QStringLiteral("b"));
    EXPECT_EQ(viewerDisplayName(QStringLiteral("plain")), QStringLiteral("plain"));
}

} // namespace
} // namespace orbvane
