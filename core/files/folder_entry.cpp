/*
 * Gives a listing entry its name and kind word, and settles what a link counts as by a stat of its
 * target.
 */
#include "core/files/folder_entry.h"

#include "core/files/file_stat.h"
#include "core/files/folder_names.h"

namespace orbvane {

QString FolderEntry::name() const
{
    return nameOfPath(path);
}

QString folderEntryKindWord(FolderEntry::Kind kind)
{
    switch (kind) {
    case FolderEntry::Kind::dir:
        return QStringLiteral("dir");
    case FolderEntry::Kind::file:
        return QStringLiteral("file");
    case FolderEntry::Kind::link:
        break;
    }
    return QStringLiteral("link");
}

FolderEntry resolveLinkEntity(const FolderEntry& entry)
{
    if (entry.kind != FolderEntry::Kind::link)
        return entry;
    const auto target = statPath(entry.path, true);
    if (!target)
        return entry;
    if (target->isDir)
        return {entry.path, FolderEntry::Kind::dir};
    if (target->isRegular)
        return {entry.path, FolderEntry::Kind::file};
    // The target exists but is neither a folder nor a regular file, a socket for instance, so the
    // entry stays a link.
    return entry;
}

} // namespace orbvane
