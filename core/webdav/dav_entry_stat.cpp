/*
 * Reads the type, size and time of one entry with fstatat(), and a folder's names with readdir().
 * at() does the work: it looks at the entry itself first and follows it only when it is a link;
 * of() is at() based on the working directory.
 */
#include "core/webdav/dav_entry_stat.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orbvane {
namespace {

DavEntryStat fromTarget(const struct stat& target, bool isLink)
{
    DavEntryStat out;
    out.exists = true;
    out.isLink = isLink;
    out.isDir = S_ISDIR(target.st_mode);
    out.isFile = S_ISREG(target.st_mode);
    // The st_size of a folder describes the directory's own storage, not any content, so folders
    // report 0.
    out.size = out.isDir ? 0 : static_cast<qint64>(target.st_size);
    out.mtimeSecs = static_cast<qint64>(target.st_mtim.tv_sec);
    return out;
}

} // namespace

DavEntryStat DavEntryStat::of(const QString& path)
{
    return at(AT_FDCWD, QFile::encodeName(path).constData());
}

DavEntryStat DavEntryStat::at(int folderFd, const char* name)
{
    struct stat link;
    if (::fstatat(folderFd, name, &link, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    if (!S_ISLNK(link.st_mode))
        return fromTarget(link, false);
    struct stat target;
    if (::fstatat(folderFd, name, &target, 0) != 0) {
        // The target cannot be reached: exists stays false, so servable() refuses the entry, while
        // isLink still tells it from a missing name.
        DavEntryStat dangling;
        dangling.isLink = true;
        return dangling;
    }
    return fromTarget(target, true);
}

int DavEntryStat::openFolder(const QString& folder)
{
    return ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

QList<QByteArray> DavEntryStat::visibleNamesIn(const QString& folder)
{
    QList<QByteArray> out;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return out;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.')
            out.append(QByteArray(entry->d_name));
    }
    ::closedir(dir);
    return out;
}

} // namespace orbvane
