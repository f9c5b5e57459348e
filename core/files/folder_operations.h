#pragma once

#include <QString>
#include <QStringList>

namespace orbvane {

// Disk operations of the file manager. None of them replaces an existing
// entry, and none reaches outside the shared root it is given.

// Copies the folder SOURCE to TARGET (made with its parents): folders
// recursively, plain files, links skipped. Throws FileOperationError at the
// first failure; what was copied stays.
void copyDirectory(const QString& source, const QString& target);

// Deletes PATH for good: a folder with its contents, a file, or a link
// (only the link: a link to a folder never takes the folder's contents).
// False when something could not be removed.
bool removeForGood(const QString& path);

// Makes the folder NAME in DIR unless it is there. False for a name that is
// no acceptable entry name or a failure.
bool createFolder(const QString& dir, const QString& name);

// What a rename answers.
enum class RenameResult { renamed, unchanged, exists, failed };
// Renames PATH to NEW_NAME in its folder. An existing other entry of that
// name is never replaced; a change of letter case only is a rename.
RenameResult renameEntry(const QString& path, const QString& newName);

// A copy or move of several entries into one folder of the same root.
struct TransferResult {
    int ok = 0;
    int failed = 0;
    // The whole transfer was refused: DEST, links resolved, is one of the
    // folders or lies below one.
    bool intoItself = false;
    friend bool operator==(const TransferResult&, const TransferResult&) = default;
};
// First, when DEST with its links resolved is one of the folders or lies
// below one, nothing is done and every path fails: a copy into itself would
// copy its own copy until the path is too long. Then for each path: a link
// or a missing entry fails; a move to the folder it is in is skipped; a move
// onto an existing name fails; a copy goes to a unique name. Targets whose
// resolved path leaves ROOT fail.
TransferResult transferEntries(const QStringList& paths, const QString& dest, bool move, const QString& root);

} // namespace orbvane
