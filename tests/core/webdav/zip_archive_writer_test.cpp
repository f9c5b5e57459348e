#include "core/webdav/zip_archive_writer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace orbvane
