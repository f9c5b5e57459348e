#pragma once

#include "core/files/folder_entry.h"

#include <QList>
#include <QString>

#include <optional>

namespace orbvane {

// What one read of a folder gave: the entries read (all of them, or those
// before a failure), whether the folder was missing, and the failure.
struct FolderListing {
    QList<FolderEntry> entries;
    bool missing = false;
    std::optional<QString> error;
};

// The direct entries of DIR, links not followed but resolved
// (resolveLinkEntity), hidden names left out unless SHOW_HIDDEN, sorted for
// the file manager (sortForBrowser) when the read succeeded.
FolderListing listFolder(const QString& dir, bool showHidden);

// The file manager's order: the trash folder "Корзина" last, then folders
// before everything else, then by lower-cased name in code-unit order.
void sortForBrowser(QList<FolderEntry>& entries);

// A text that changes whenever a shown name, a file's size or a file's
// modification time changes: entries in path order, a folder (or a dangling
// link) as "name/;", a file as "name|size|mtimeMs;". A failure ends it early.
QString folderSignature(const QString& dir, bool showHidden);

// What "Show size" reports.
struct FolderSize {
    qint64 bytes = 0;
    int files = 0;
    friend bool operator==(const FolderSize&, const FolderSize&) = default;
};
// A file: its length and 1; a folder: every plain file below it, links not
// followed; anything else nothing.
FolderSize computeSize(const FolderEntry& entry);

// The number of direct entries of a folder (hidden ones too), or the length
// of a file; none on failure.
std::optional<qint64> measureEntry(const FolderEntry& entry);

// The folder picker's listing: the subfolders of DIR (links followed),
// hidden names left out unless SHOW_HIDDEN, sorted by lower-cased name. An
// unreadable folder gives an empty list.
QList<FolderEntry> listPickerFolders(const QString& dir, bool showHidden);

} // namespace orbvane
