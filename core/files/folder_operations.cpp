/*
 * Carries out the file manager's changes on disk: copying, moving, renaming, deleting and making
 * folders. A transfer is first checked as a whole against being copied into itself, then each path
 * is handled alone, so one failure does not stop the rest. Copy helpers report trouble by throwing
 * FileOperationError, which the transfer turns into a count; the other operations answer with a
 * bool or a RenameResult. Nothing is remembered between calls: existence and confinement are
 * looked up on disk before each change.
 */
#include "core/files/folder_operations.h"

#include "core/files/file_operation_error.h"
#include "core/files/file_stat.h"
#include "core/files/folder_names.h"
#include "core/util/path_confinement.h"

#include <QDir>
#include <QFile>

#include <filesystem>

namespace orbvane {
namespace {

namespace fs = std::filesystem;

// Uses Qt's own file name encoding, so that std::filesystem and the Qt calls here name the same
// entry.
fs::path fsPathOf(const QString& path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

void copyPlainFile(const QString& source, const QString& target)
{
    std::error_code error;
    // With copy_options::none an existing target is an error, not something to overwrite.
    fs::copy_file(fsPathOf(source), fsPathOf(target), fs::copy_options::none, error);
    if (error)
        throw FileOperationError(QStringLiteral("copy %1: %2").arg(source, QString::fromStdString(error.message())));
}

enum class TransferOutcome { ok, failed, skipped };

// Whether DEST, links resolved, is one of the folders among PATHS or lies
// below one of them.
bool entersASource(const QStringList& paths, const QString& dest)
{
    // Resolving first catches a detour: with /s/link pointing to /s/a/b, moving /s/a to /s/link
    // would enter /s/a. A destination that cannot be resolved is left to the checks made for each
    // entry.
    const std::optional<QString> target = PathConfinement::resolve(dest);
    if (!target)
        return false;
    for (const QString& path : paths) {
        const auto stat = statPath(path, false);
        if (!stat || !stat->isDir)
            continue;
        const std::optional<QString> source = PathConfinement::resolve(path);
        if (source && PathConfinement::isLexicallyInside(*source, *target))
            return true;
    }
    return false;
}

TransferOutcome transferOneEntry(const QString& path, const QString& dest, bool move, const QString& root)
{
    const auto stat = statPath(path, false);
    if (!stat || stat->isLink || (!stat->isRegular && !stat->isDir))
        return TransferOutcome::failed;
    const QString source = withoutTrailingSlash(path);
    const QString target = withoutTrailingSlash(dest);
    // Compares the paths as written. The slash matters: /s/ab is not below /s/a.
    if (stat->isDir && (target == source || target.startsWith(source + QLatin1Char('/'))))
        return TransferOutcome::failed;
    // Only a move is skipped here; a copy into its own folder goes on and gets a numbered name
    // such as "a (2).txt".
    if (move && parentOfPath(source) == target)
        return TransferOutcome::skipped;
    if (!isInsideRoot(root, source) || !isInsideRoot(root, target))
        return TransferOutcome::failed;
    QString destination;
    if (move) {
        destination = joinPath(target, nameOfPath(source));
        // Looked up without following links, so a dangling link of that name also blocks the move.
        if (statPath(destination, false))
            return TransferOutcome::failed;
    } else {
        const auto unique = uniqueDestination(target, nameOfPath(source));
        if (!unique)
            return TransferOutcome::failed;
        destination = *unique;
    }
    if (!isInsideRoot(root, destination))
        return TransferOutcome::failed;
    try {
        if (move) {
            if (!QDir().rename(source, destination))
                return TransferOutcome::failed;
        } else if (stat->isDir) {
            copyDirectory(source, destination);
        } else {
            copyPlainFile(source, destination);
        }
    } catch (const FileOperationError&) {
        // A folder copy that broke off halfway counts as one failure, and the part already written
        // stays at the destination.
        return TransferOutcome::failed;
    }
    return TransferOutcome::ok;
}

} // namespace

void copyDirectory(const QString& source, const QString& target)
{
    // Listed before the target is made: a target inside the source is then
    // never part of what is copied.
    const QFileInfoList items =
        QDir(source).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // mkpath also succeeds when the folder is already there; a clash then shows up at the first
    // plain file whose name is taken.
    if (!QDir().mkpath(target))
        throw FileOperationError(QStringLiteral("make %1").arg(target));
    for (const QFileInfo& item : items) {
        const QString to = joinPath(target, item.fileName());
        // Must come before isDir and isFile, which look through a link at its target; otherwise a
        // link to a parent folder would be copied over and over.
        if (item.isSymLink())
            continue;
        if (item.isDir())
            copyDirectory(item.absoluteFilePath(), to);
        else if (item.isFile())
            copyPlainFile(item.absoluteFilePath(), to);
    }
}

bool removeForGood(const QString& path)
{
    std::error_code error;
    // A path that is already gone is no error for remove_all, so the answer is then true.
    fs::remove_all(fsPathOf(path), error);
    return !error && !statPath(path, false);
}

bool createFolder(const QString& dir, const QString& name)
{
    if (!isAcceptableName(name))
        return false;
    const QString path = joinPath(dir, name);
    // Follows links: a link to a folder counts as the folder being there, while a file of that
    // name gives false.
    const auto stat = statPath(path, true);
    if (stat)
        return stat->isDir;
    // Makes one level only, so DIR itself must exist.
    return QDir().mkdir(path);
}

RenameResult renameEntry(const QString& path, const QString& newName)
{
    const QString oldName = nameOfPath(path);
    if (newName.isEmpty() || newName == oldName)
        return RenameResult::unchanged;
    if (!isAcceptableName(newName))
        return RenameResult::failed;
    // The accepted name holds no "/", so the target stays in the same folder.
    const QString target = joinPath(parentOfPath(path), newName);
    const auto existing = statPath(target, false);
    const auto own = statPath(path, false);
    if (!own)
        return RenameResult::failed;
    // On a volume that ignores letter case, a.txt and A.txt are one entry:
    // the same inode is no other entry.
    if (existing && QFileInfo(target).canonicalFilePath() != QFileInfo(path).canonicalFilePath())
        return RenameResult::exists;
    std::error_code error;
    // On POSIX systems this call silently replaces an existing file, so the check for another
    // entry has to come first.
    fs::rename(fsPathOf(path), fsPathOf(target), error);
    return error ? RenameResult::failed : RenameResult::renamed;
}

TransferResult transferEntries(const QStringList& paths, const QString& dest, bool move, const QString& root)
{
    if (entersASource(paths, dest))
        return TransferResult{.ok = 0, .failed = int(paths.size()), .intoItself = true};
    TransferResult result;
    for (const QString& path : paths) {
        switch (transferOneEntry(path, dest, move, root)) {
        case TransferOutcome::ok:
            ++result.ok;
            break;
        case TransferOutcome::failed:
            ++result.failed;
            break;
        // Counted nowhere, so ok and failed may add up to less than the number of paths: of three,
        // one moved, one missing and one already in place give ok 1, failed 1.
        case TransferOutcome::skipped:
            break;
        }
    }
    return result;
}

} // namespace orbvane
