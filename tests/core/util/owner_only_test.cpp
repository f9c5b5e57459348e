#include "core/util/owner_only.h"
#include "tests/support/file_mode.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace orbvane;
using orbvane::test::fileMode;
using orbvane::test::TempDir;

TEST(OwnerOnly, FoldersItMakesAreTheUsersAndLinksAreLeftAlone)
{
    TempDir dir;
    test::setFileMode(dir.path(), 0755);
    ASSERT_TRUE(makeOwnerOnlyFolder(dir.filePath("a/b/c")));
    for (const char* made : {"a", "a/b", "a/b/c"})
        EXPECT_EQ(fileMode(dir.filePath(made)), 0700) << made;
    // The folder that was there keeps its mode.
    EXPECT_EQ(fileMode(dir.path()), 0755);

    // An open folder that exists is closed; a file loses group and other
    // bits and keeps its owner's.
    QDir().mkpath(dir.filePath("open"));
    test::setFileMode(dir.filePath("open"), 0775);
    EXPECT_TRUE(makeOwnerOnlyFolder(dir.filePath("open")));
    EXPECT_EQ(fileMode(dir.filePath("open")), 0700);
    dir.write("open/f", "x");
    test::setFileMode(dir.filePath("open/f"), 0664);
    EXPECT_TRUE(restrictToOwner(dir.filePath("open/f")));
    EXPECT_EQ(fileMode(dir.filePath("open/f")), 0600);

    // A link's target is not ours to change; a missing file is no failure.
    dir.write("target", "x");
    test::setFileMode(dir.filePath("target"), 0644);
    ASSERT_TRUE(QFile::link(dir.filePath("target"), dir.filePath("link")));
    EXPECT_TRUE(restrictToOwner(dir.filePath("link")));
    EXPECT_EQ(fileMode(dir.filePath("target")), 0644);
    EXPECT_TRUE(restrictToOwner(dir.filePath("missing")));

    // Below a file nothing can be made.
    EXPECT_FALSE(makeOwnerOnlyFolder(dir.filePath("target/below")));
}
