#pragma once

#include <QList>
#include <QString>

#include <QCoroTask>

namespace orbvane {

class FileTrash;
class FolderIndex;

// One path a manual delete is about to remove, relative to the root.
struct DoomedPath {
    QString path;
    bool isDir = false;
    friend bool operator==(const DoomedPath&, const DoomedPath&) = default;
};

// The path itself and, for a folder, everything below it (links are listed,
// not followed). Empty without an index, outside its root, or when nothing
// exists at the path. Call it before deleting anything.
QList<DoomedPath> doomedPathsOf(const QString& absolutePath, const FolderIndex* index);

// Records tombstones for the doomed paths the index does not know yet
// (indexed ones become tombstones at the next scan) and saves the index now.
QCoro::Task<void> markDeletedInIndex(FolderIndex* index, QList<DoomedPath> doomed);

// The user's delete: moves the path into the trash and tells the index.
// False when the move failed; the index is then left alone.
QCoro::Task<bool> deleteToTrashAndMarkIndex(QString absolutePath, FolderIndex* index, const FileTrash& trash);

} // namespace orbvane
