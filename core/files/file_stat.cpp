/*
 * Turns a stat or lstat call into a FileStat, with nanosecond times brought down to whole
 * milliseconds.
 */
#include "core/files/file_stat.h"

#include <sys/stat.h>

namespace orbvane {
namespace {

qint64 floorMs(const struct timespec& t)
{
    const qint64 us = qint64(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
    // Integer division rounds toward zero, so times before the epoch need their own branch: -500
    // microseconds gives -((500 + 999) / 1000) = -1, where plain division gives 0.
    return us >= 0 ? us / 1000 : -((-us + 999) / 1000);
}

} // namespace

std::optional<FileStat> statPath(const QString& path, bool followLinks)
{
    const QByteArray native = path.toUtf8();
    struct stat st {};
    // Only lstat can report a link; stat describes the target and fails on a dangling link.
    const int rc = followLinks ? ::stat(native.constData(), &st) : ::lstat(native.constData(), &st);
    if (rc != 0)
        return std::nullopt;
    FileStat out;
    out.isRegular = S_ISREG(st.st_mode);
    out.isDir = S_ISDIR(st.st_mode);
    out.isLink = S_ISLNK(st.st_mode);
    out.size = qint64(st.st_size);
    out.mtimeMs = floorMs(st.st_mtim);
    out.ctimeMs = floorMs(st.st_ctim);
    return out;
}

} // namespace orbvane
