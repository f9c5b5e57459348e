// The folder an upload is written into: reached from the root's descriptor
// one step at a time, so a link in the way leads nowhere outside.
#include "core/webdav/confined_folder.h"

#include "core/util/path_confinement.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orbvane::test {
namespace {

class ConfinedFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(dir.filePath("share/docs/inner")));
        dir.write("share/file.txt", "x");
        dir.write("outside/secret.txt", "theirs");
        ASSERT_TRUE(QFile::link(dir.filePath("outside"), dir.filePath("share/away")));
        ASSERT_TRUE(QFile::link(dir.filePath("share/docs"), dir.filePath("share/alias")));
        root = PathConfinement::canonical(dir.filePath("share"));
    }

    TempDir dir;
    QString root;
};

TEST_F(ConfinedFolderTest, OpensCreatesAndRefuses)
{
    using Failure = ConfinedFolder::Failure;
    struct Case {
        QStringList components;
        bool create;
        Failure failure;
        QString madeOrNot; // a folder that the case must (or, refused, must not) leave behind
    };
    const Case cases[] = {
        {{}, false, Failure::none, {}},
        {{"docs", "inner"}, false, Failure::none, {}},
        {{"new", "deeper"}, true, Failure::none, "share/new/deeper"},
        {{"missing"}, false, Failure::other, "share/missing"},
        // A link that stays inside the share is followed.
        {{"alias", "inner"}, false, Failure::none, {}},
        {{"alias", "made"}, true, Failure::none, "share/docs/made"},
        // One that leads out is refused before anything is made there.
        {{"away"}, false, Failure::outside, {}},
        {{"away", "planted"}, true, Failure::outside, "outside/planted"},
        {{"file.txt", "sub"}, true, Failure::blockedByAFile, "share/file.txt/sub"},
    };
    for (const Case& c : cases) {
        const std::string label = c.components.join('/').toStdString();
        ConfinedFolder folder = ConfinedFolder::open(root, c.components, c.create);
        EXPECT_EQ(folder.failure(), c.failure) << label;
        EXPECT_EQ(folder.isOpen(), c.failure == Failure::none) << label;
        if (!c.madeOrNot.isEmpty()) {
            EXPECT_EQ(QFileInfo(dir.filePath(c.madeOrNot)).isDir(), c.failure == Failure::none) << label;
        }
    }
}

// What is made through the descriptor lands in the folder that was opened,
// even when its name has meanwhile been moved and a link to elsewhere put in
// its place.
TEST_F(ConfinedFolderTest, TheDescriptorOutlivesASwappedName)
{
    ConfinedFolder folder = ConfinedFolder::open(root, {"docs"}, false);
    ASSERT_TRUE(folder.isOpen());
    ASSERT_EQ(::rename(QFile::encodeName(dir.filePath("share/docs")).constData(),
                       QFile::encodeName(dir.filePath("share/moved")).constData()),
              0);
    ASSERT_TRUE(QFile::link(dir.filePath("outside"), dir.filePath("share/docs")));
    const int fd = ::openat(folder.descriptor(), "new.txt", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("share/moved/new.txt")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("outside/new.txt")));
    EXPECT_FALSE(ConfinedFolder::open(root, {"docs"}, false).isOpen());
}

} // namespace
} // namespace orbvane::test
