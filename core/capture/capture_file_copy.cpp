/*
 * Copies a captured file on the I/O executor and prepares folders, reporting failure as false.
 */
#include "core/capture/capture_file_copy.h"

#include "core/concurrency/executors.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace orbvane {

QCoro::Task<bool> copyCapturedFile(Executors& executors, QString from, QString to)
{
    // The paths are captured by value, as the job runs apart from this coroutine.
    QFuture<bool> job = executors.runIo([from, to] {
        if (QFile::copy(from, to))
            return true;
        if (QFileInfo(to).isFile() && !QFileInfo::exists(from))
            QFile::remove(to);
        return false;
    });
    const bool copied = co_await job;
    co_return copied;
}

bool ensureFolder(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    // The result is ignored because the check below decides: an existing folder passes, a plain
    // file at that path does not.
    QDir().mkpath(folder);
    return QFileInfo(folder).isDir();
}

} // namespace orbvane
