#include "tools/devtool/index_lock.h"

#include "core/files/folder_index.h"
#include "tools/devtool/devtool_context.h"

#include <QDir>

namespace orbvane::devtool {

IndexLock::IndexLock(const QString& stateDir, const QString& device)
    : _lock(FolderIndex::indexFilePath(stateDir, device) + QStringLiteral(".lock"))
{
    QDir().mkpath(stateDir);
    // A lock left by a process that died is taken over at once.
    _lock.setStaleLockTime(0);
    if (!_lock.tryLock()) {
        throw UsageError(QStringLiteral("index of %1 is in use").arg(device).toStdString());
    }
}

} // namespace orbvane::devtool
