// The type a dragged file is offered as: the key rule and the table's rows.
#include "core/files/file_format_table.h"

#include <gtest/gtest.h>

#include <QSet>

namespace orbvane {
namespace {

TEST(FileFormatTable, KeysComeFromTheLastDotUnlessItStartsTheName)
{
    struct Case {
        const char* name;
        const char* key;
        const char* uti;
        const char* mime;
    };
    // An empty key has four causes here: no dot, a dot at the start, nothing after the dot, and an
    // extension the table does not know. Each falls back to public.data and
    // application/octet-stream.
    const Case cases[] = {
        {"Report.PDF", "pdf", "com.adobe.pdf", "application/pdf"},
        {"archive.tar.gz", "gz", "public.gzip", "application/gzip"},
        {".profile", "", "public.data", "application/octet-stream"},
        {"README", "", "public.data", "application/octet-stream"},
        {"notes.LOG", "log", "public.utf8-plain-text", "text/plain"},
        {"photo.jpeg", "jpeg", "public.jpeg", "image/jpeg"},
        {"clip.ogg", "ogg", "org.xiph.ogg.theora", "video/ogg"},
        {"odd.xyz", "", "public.data", "application/octet-stream"},
        {"trailing.", "", "public.data", "application/octet-stream"},
    };
    for (const Case& c : cases) {
        const FileFormat format = fileFormatFor(QString::fromUtf8(c.name));
        EXPECT_EQ(format.key, QString::fromUtf8(c.key)) << c.name;
        // value(0) yields an empty string for an empty list, so a missing identifier shows as a
        // failed comparison and not as an access out of range.
        EXPECT_EQ(format.macIdentifiers.value(0), QString::fromUtf8(c.uti)) << c.name;
        EXPECT_EQ(format.mimeTypes.value(0), QString::fromUtf8(c.mime)) << c.name;
    }
    EXPECT_EQ(fileFormatKey(QStringLiteral("a.b.C")), QStringLiteral("c"));
}

TEST(FileFormatTable, EveryKeyHasAFullRowOnce)
{
    const QStringList keys = fileFormatKeys();
    // Adding or removing a key in the table means changing this number too. The set in the next
    // check drops duplicates, so equal sizes prove that no key occurs twice.
    EXPECT_EQ(keys.size(), 63);
    EXPECT_EQ(QSet<QString>(keys.cbegin(), keys.cend()).size(), keys.size());
    for (const QString& key : keys) {
        // A made-up name with the key as its extension has to lead back to the same key.
        const FileFormat format = fileFormatFor(QStringLiteral("x.") + key);
        EXPECT_EQ(format.key, key);
        EXPECT_FALSE(format.macIdentifiers.isEmpty()) << key.toStdString();
        EXPECT_FALSE(format.mimeTypes.isEmpty()) << key.toStdString();
    }
    // Lists compare in order, so the more specific identifier has to stay first.
    EXPECT_EQ(fileFormatFor(QStringLiteral("a.txt")).macIdentifiers,
              (QStringList{"public.utf8-plain-text", "public.plain-text"}));
    EXPECT_EQ(fileFormatFor(QStringLiteral("a.tif")).windowsFormats, QStringList{"NativeShell_CF_6"});
    EXPECT_EQ(fileFormatFor(QStringLiteral("a.jpg")).windowsFormats, QStringList{"JFIF"});
}

} // namespace
} // namespace orbvane
