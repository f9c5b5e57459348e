#include "core/util/owner_only.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>

namespace orbvane {

bool makeOwnerOnlyFolder(const QString& folder)
{
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    if (absolute.isEmpty())
        return false;
    const QFileInfo info(absolute);
    if (!info.exists()) {
        const QString parent = info.absolutePath();
        if (parent != absolute && !QDir(parent).exists() && !makeOwnerOnlyFolder(parent))
            return false;
        if (::mkdir(QFile::encodeName(absolute).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return restrictToOwner(absolute);
}

bool restrictToOwner(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0)
        return errno == ENOENT;
    // A link is left alone: its own mode means nothing, and what it points
    // to is not ours to change.
    if (S_ISLNK(info.st_mode))
        return true;
    if ((info.st_mode & 077) == 0)
        return true;
    return ::chmod(name.constData(), info.st_mode & 0700) == 0;
}

} // namespace orbvane
