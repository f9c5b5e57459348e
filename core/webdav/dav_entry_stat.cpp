#include "core/webdav/dav_entry_stat.h"

#include <QFile>

#include <dirent.h>
#include <sys/stat.h>

namespace orbvane {

DavEntryStat DavEntryStat::of(const QString& path)
{
    DavEntryStat out;
    const QByteArray native = QFile::encodeName(path);
    struct stat link;
    if (::lstat(native.constData(), &link) != 0)
        return out;
    out.isLink = S_ISLNK(link.st_mode);
    struct stat target = link;
    if (out.isLink && ::stat(native.constData(), &target) != 0)
        return out;
    out.exists = true;
    out.isDir = S_ISDIR(target.st_mode);
    out.size = out.isDir ? 0 : static_cast<qint64>(target.st_size);
    out.mtimeSecs = static_cast<qint64>(target.st_mtim.tv_sec);
    return out;
}

QStringList DavEntryStat::namesIn(const QString& folder)
{
    QStringList out;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return out;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        out.append(QFile::decodeName(name));
    }
    ::closedir(dir);
    return out;
}

} // namespace orbvane
