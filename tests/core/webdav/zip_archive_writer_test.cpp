#include "core/webdav/zip_archive_writer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

namespace orbvane {
namespace {

using test::TempDir;

TEST(ZipArchiveWriter, SaysWhyAnArchiveCannotBeWritten)
{
    TempDir dir;
    dir.write("shared/a.txt", "a");
    const QString shared = dir.filePath("shared");
    EXPECT_TRUE(ZipArchiveWriter::write(shared, dir.filePath("out.zip"), shared));

    const auto noTarget = ZipArchiveWriter::write(shared, dir.filePath("missing/out.zip"), shared);
    ASSERT_FALSE(noTarget);
    EXPECT_FALSE(noTarget.error().isEmpty()); // libarchive's own reason
}

QByteArray archiveListing(const QString& zipPath)
{
    QProcess python;
    python.start("python3", {"-c",
                             "import sys,zipfile;z=zipfile.ZipFile(sys.argv[1]);"
                             "[print(n, z.read(n).decode() if not n.endswith('/') else '') for n in "
                             "sorted(z.namelist())]",
                             zipPath});
    python.waitForFinished(20000);
    return python.readAllStandardOutput();
}

// A name swapped for a link that leads out, between the listing and the
// opening of the entry, is never followed out of the share: a file or a
// folder swapped that way is left out of the archive.
TEST(ZipArchiveWriter, NamesSwappedForLinksOutDuringTheWalkAreNotFollowed)
{
    TempDir dir;
    TempDir outside;
    outside.write("secret.txt", "outside the share");
    outside.write("secrets/deep.txt", "outside too");
    dir.write("shared/box/a.txt", "a");
    dir.write("shared/box/sub/b.txt", "b");
    dir.write("shared/box/keep.txt", "kept");
    const QString shared = dir.filePath("shared");
    const auto swap = [&](const QString& name) {
        if (name == "a.txt") {
            QFile::rename(dir.filePath("shared/box/a.txt"), dir.filePath("shared/a-moved.txt"));
            QFile::link(outside.filePath("secret.txt"), dir.filePath("shared/box/a.txt"));
        } else if (name == "sub") {
            QDir().rename(dir.filePath("shared/box/sub"), dir.filePath("shared/sub-moved"));
            QFile::link(outside.filePath("secrets"), dir.filePath("shared/box/sub"));
        }
    };
    ASSERT_TRUE(ZipArchiveWriter::write(dir.filePath("shared/box"), dir.filePath("out.zip"), shared, {}, swap));
    const QByteArray listing = archiveListing(dir.filePath("out.zip"));
    EXPECT_EQ(listing, "keep.txt kept\n") << listing.toStdString();
}

} // namespace
} // namespace orbvane
