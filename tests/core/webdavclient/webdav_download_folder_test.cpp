/*
 * Checks where downloaded files are put and under what name and mode. A remote name is first
 * turned into a single local file name, then placed in a "webdav_dl" folder inside a private
 * folder below the temporary one. If that private folder cannot be trusted, no path is given;
 * after a download the file's mode is tightened.
 */
#include "core/util/private_temp_folder.h"
#include "core/webdavclient/webdav_download_folder.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace orbvane {
namespace {

// Uses lstat, so a link is judged itself and not its target. The mask drops the file type bits; a
// failed call leaves the zeroed struct and gives 0.
int modeOf(const QString& path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return int(info.st_mode & 07777);
}

TEST(WebDavDownloadFolderTest, RemoteNamesBecomeSafeLocalNames)
{
    struct Case {
        QString remote;
        QString local;
    };
    // Separators become "_", so "../etc" turns into the plain name ".._etc". "." and ".." are
    // replaced whole because they name folders, while "..." is an ordinary name. Control
    // characters go too, as do direction marks: U+202E would make "fdp.exe" display as "exe.pdf".
    const Case cases[] = {
        {"a/b\\c.txt", "a_b_c.txt"},
        {"", "_"},
        {".", "_"},
        {"..", "_"},
        {"x\ny\t.txt", "x_y_.txt"},
        {"...", "..."},
        {"Отчёт.pdf", "Отчёт.pdf"},
        {"/", "_"},
        {"../etc", ".._etc"},
        {"invoice\u202Efdp.exe", "invoice_fdp.exe"},
        {"\u2067x\u2069", "_x_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remote.toStdString());
        EXPECT_EQ(WebDavDownloadFolder::safeName(c.remote), c.local);
    }
}

TEST(WebDavDownloadFolderTest, DownloadsGoToAPrivateFolderUnderTemp)
{
    test::TempDir temp;
    const WebDavDownloadFolder folder(temp.path());
    const auto path = folder.pathFor("a/b.txt");
    ASSERT_TRUE(path);
    EXPECT_EQ(QFileInfo(*path).fileName(), "a_b.txt");
    EXPECT_EQ(QFileInfo(*path).dir().dirName(), "webdav_dl");
    // Two levels up from the file: first "webdav_dl", then the private folder, which must not be
    // the temporary folder itself.
    const QString privateFolder = QFileInfo(QFileInfo(*path).absolutePath()).absolutePath();
    EXPECT_NE(QDir(privateFolder), QDir(temp.path()));
    EXPECT_EQ(modeOf(privateFolder), 0700);
    EXPECT_EQ(modeOf(QFileInfo(*path).absolutePath()), 0700);
}

TEST(WebDavDownloadFolderTest, PlantedLinkInPlaceOfThePrivateFolderIsRefused)
{
    test::TempDir temp;
    test::TempDir elsewhere;
    const WebDavDownloadFolder folder(temp.path());
    const QString privateFolder = QFileInfo(folder.folder()).absolutePath();
    // This works only because neither the constructor nor folder() creates anything; the link
    // takes the free name before pathFor() looks at it.
    ASSERT_TRUE(QFile::link(elsewhere.path(), privateFolder));
    EXPECT_FALSE(folder.pathFor("x.txt"));
}

// Another user can make "<temp>/orbvane-<uid>" in the shared temporary
// folder before us: downloads go below a folder of our own instead, and
// still work.
TEST(WebDavDownloadFolderTest, AFolderSomeoneMadeFirstInTheSharedTempStopsNothing)
{
    test::TempDir shared;
    const QString squatted = shared.filePath(QStringLiteral("orbvane-%1").arg(::getuid()));
    ASSERT_TRUE(QDir().mkpath(squatted));
    ::chmod(QFile::encodeName(squatted).constData(), 0777);
    // Root can hand the folder to another user id. Without root it stays our own, and the open
    // 0777 mode is what makes it unfit.
    if (::getuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(squatted).constData(), 65534, 65534), 0);
    }
    const QString temp = PrivateTempFolder::locate(QString(), shared.path(), QStringLiteral("orbvane"));
    ASSERT_TRUE(PrivateTempFolder::isOwnPrivate(temp));
    const auto path = WebDavDownloadFolder(temp).pathFor("a.txt");
    ASSERT_TRUE(path);
    // The added slash keeps a sibling that merely begins with the same name from matching.
    EXPECT_FALSE(path->startsWith(squatted + QLatin1Char('/'))) << path->toStdString();
    EXPECT_TRUE(path->startsWith(temp + QLatin1Char('/'))) << path->toStdString();
}

TEST(WebDavDownloadFolderTest, SettledFileHasNoExecuteBit)
{
    test::TempDir temp;
    const QString path = QDir(temp.path()).filePath("f");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ::chmod(QFile::encodeName(path).constData(), 0777);
    WebDavDownloadFolder::settle(path);
    // From 0777 only read and write for the owner remain.
    EXPECT_EQ(modeOf(path), 0600);
}

} // namespace
} // namespace orbvane
