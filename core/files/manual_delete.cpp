/*
 * Moves a path to the trash on the user's request and leaves tombstones in the index for what
 * went. The order matters: the paths are listed while they still exist, then moved, and marked
 * only once the move succeeded.
 */
#include "core/files/manual_delete.h"

#include "core/files/file_stat.h"
#include "core/files/file_trash.h"
#include "core/files/folder_index.h"

#include <QDir>
#include <QDirIterator>

namespace orbvane {

QList<DoomedPath> doomedPathsOf(const QString& absolutePath, const FolderIndex* index)
{
    if (!index)
        return {};
    const auto rel = index->relativePathOf(absolutePath);
    const auto st = statPath(absolutePath, false);
    if (!rel || !st)
        return {};
    QList<DoomedPath> doomed{DoomedPath{.path = *rel, .isDir = st->isDir}};
    if (!st->isDir)
        return doomed;
    // Hidden and system entries are asked for explicitly, since they go with the folder and need
    // tombstones too.
    QDirIterator it(absolutePath, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const auto below = index->relativePathOf(path);
        if (!below)
            continue;
        const auto entity = statPath(path, false);
        // An entry that can't be examined is still listed, as a file.
        doomed.append(DoomedPath{.path = *below, .isDir = entity && entity->isDir});
    }
    return doomed;
}

QCoro::Task<void> markDeletedInIndex(FolderIndex* index, QList<DoomedPath> doomed)
{
    if (!index || doomed.isEmpty())
        co_return;
    for (const DoomedPath& d : std::as_const(doomed)) {
        // Ignored paths get no tombstone.
        if (!index->isIgnoredPath(d.path))
            index->seedTombstone(d.path, d.isDir);
    }
    co_await index->flush();
}

// The trash is one of the slot's services, which outlive every request.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters)
QCoro::Task<bool> deleteToTrashAndMarkIndex(QString absolutePath, FolderIndex* index, const FileTrash& trash)
{
    // After the move nothing would be found at the path and the list would be empty.
    const QList<DoomedPath> doomed = doomedPathsOf(absolutePath, index);
    auto moving = trash.moveIn(absolutePath);
    if (!co_await std::move(moving))
        co_return false;
    auto marking = markDeletedInIndex(index, doomed);
    co_await std::move(marking);
    co_return true;
}

} // namespace orbvane
