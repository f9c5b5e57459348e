#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace orbvane::test {

// The permission bits of PATH (its own, not a link's target); -1 when it
// is missing.
inline int fileMode(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

inline void setFileMode(const QString& path, int mode)
{
    ::chmod(QFile::encodeName(path).constData(), mode_t(mode));
}

} // namespace orbvane::test
