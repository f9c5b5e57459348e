/*
 * Checks how PrivateTempFolder::locate picks a folder that belongs to this user alone. It prefers
 * a folder in the runtime folder and otherwise uses one in the shared temporary folder whose name
 * carries the user's id. The second test plants an unsuitable folder under a name that locate
 * would consider, then expects a different, private one that later calls find again.
 */
#include "core/util/private_temp_folder.h"
#include "tests/support/file_mode.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace orbvane;
using orbvane::test::fileMode;
using orbvane::test::TempDir;

namespace {

// The user id in decimal, as it stands in the names of folders in the shared temporary folder.
QString uidText()
{
    return QString::number(::getuid());
}

// A folder at path as someone else might have left it: open to others, a
// link to a folder of theirs, or (as root) another user's with mode 0700.
enum class Planted { OpenToOthers, Link, OtherUsers };

// Returns true only if the folder is really in the planned state, so that a failed set-up is not
// mistaken for a folder that was passed over.
bool plant(const QString& path, Planted how, const TempDir& dir)
{
    switch (how) {
    case Planted::OpenToOthers:
        if (!QDir().mkpath(path))
            return false;
        // Set apart from making the folder, because the process's umask would take bits away from
        // a new one.
        test::setFileMode(path, 0777);
        return fileMode(path) == 0777;
    case Planted::Link: {
        const QString target = dir.filePath(QStringLiteral("theirs"));
        QDir().mkpath(target);
        // The target is the user's own and has mode 0700, so being reached through a link is all
        // that can rule it out.
        test::setFileMode(target, 0700);
        return QFile::link(target, path);
    }
    case Planted::OtherUsers:
        if (!QDir().mkpath(path))
            return false;
        test::setFileMode(path, 0700);
        return ::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0;
    }
    return false;
}

} // namespace

TEST(PrivateTempFolder, TheRuntimeFolderIsUsedWhenItIsOurs)
{
    TempDir runtime;
    TempDir temp;
    const QString folder = PrivateTempFolder::locate(runtime.path(), temp.path(), QStringLiteral("orbvane"));
    EXPECT_EQ(folder, runtime.filePath(QStringLiteral("orbvane")));
    EXPECT_EQ(fileMode(folder), 0700);
    // The second call meets the folder made by the first and has to accept it.
    EXPECT_EQ(PrivateTempFolder::locate(runtime.path(), temp.path(), QStringLiteral("orbvane")), folder);
    EXPECT_TRUE(QDir(temp.path()).isEmpty());
}

// Every process of the user finds the same folder; one of that form that
// is not ours alone is passed over, and a new one takes its place.
TEST(PrivateTempFolder, InTheSharedFolderOnlyOursWithMode0700IsUsed)
{
    struct Case {
        const char* name;
        Planted how;
        bool inRuntimeFolder;
    };
    const Case cases[] = {
        {"open to others in the temporary folder", Planted::OpenToOthers, false},
        {"a link in the temporary folder", Planted::Link, false},
        {"another user's in the temporary folder", Planted::OtherUsers, false},
        {"open to others in the runtime folder", Planted::OpenToOthers, true},
        {"a link in the runtime folder", Planted::Link, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Giving a folder to another user takes root's rights, so this case is left out for
        // ordinary users.
        if (c.how == Planted::OtherUsers && ::getuid() != 0)
            continue;
        TempDir runtime;
        TempDir temp;
        // In the temporary folder the planted name has the same prefix as a proper one, so the
        // name alone cannot tell them apart.
        const QString planted = c.inRuntimeFolder ? runtime.filePath(QStringLiteral("orbvane"))
                                                  : temp.filePath(QStringLiteral("orbvane-%1-aaaaaa").arg(uidText()));
        ASSERT_TRUE(plant(planted, c.how, temp));
        const QString folder = PrivateTempFolder::locate(c.inRuntimeFolder ? runtime.path() : QString(), temp.path(),
                                                         QStringLiteral("orbvane"));
        ASSERT_FALSE(folder.isEmpty());
        EXPECT_NE(folder, planted);
        EXPECT_TRUE(PrivateTempFolder::isOwnPrivate(folder));
        // The replacement is in the temporary folder even when the unsuitable one was in the
        // runtime folder.
        EXPECT_TRUE(folder.startsWith(temp.filePath(QStringLiteral("orbvane-%1-").arg(uidText()))))
            << folder.toStdString();
        EXPECT_EQ(PrivateTempFolder::locate(QString(), temp.path(), QStringLiteral("orbvane")), folder)
            << "a later start finds the same folder";
    }
}
