/*
 * Writes through writeFileAtomically into a temporary folder and checks both outcomes: new content
 * with the requested permissions, or an error text while the files already there keep their
 * content.
 */
#include "core/util/atomic_file.h"
#include "tests/support/temp_dir.h"

#include <QFile>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::TempDir;

TEST(AtomicFile, ReplacesTheFileOrSaysWhyNot)
{
    TempDir dir;
    const QString path = dir.write("state/prefs.json", "old");
    ASSERT_TRUE(writeFileAtomically(path, "new", QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(dir.read("state/prefs.json"), "new");
    // Qt reports the User bits for whoever runs the test, beside the Owner bits, so they are
    // masked out before comparing.
    const auto userBits = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    EXPECT_EQ(QFile::permissions(path) & ~userBits, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // A file where the folder should be.
    const QString blocker = dir.write("blocker", "x");
    const auto noFolder = writeFileAtomically(blocker + "/file.json", "data");
    ASSERT_FALSE(noFolder);
    EXPECT_EQ(noFolder.error(), "cannot create folder " + blocker);
    EXPECT_EQ(dir.read("blocker"), "x");
    // A folder where the file should be.
    const auto noFile = writeFileAtomically(dir.filePath("state"), "data");
    ASSERT_FALSE(noFile);
    // Only the start is compared, as the reason after the colon is not fixed here.
    EXPECT_TRUE(noFile.error().startsWith("cannot write " + dir.filePath("state") + ": "))
        << noFile.error().toStdString();
    EXPECT_EQ(dir.read("state/prefs.json"), "new");
}

} // namespace
} // namespace orbvane
