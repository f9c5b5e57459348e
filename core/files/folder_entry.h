#pragma once

#include <QList>
#include <QString>

namespace orbvane {

// One entry of a folder listing as the file manager shows it. A link to a
// folder or a file counts as its target's kind but keeps its own path; a
// link whose target is missing stays a link.
struct FolderEntry {
    enum class Kind { dir, file, link };

    QString path;
    Kind kind = Kind::file;

    QString name() const;
    bool isDir() const { return kind == Kind::dir; }
    bool isFile() const { return kind == Kind::file; }

    friend bool operator==(const FolderEntry&, const FolderEntry&) = default;
};

QString folderEntryKindWord(FolderEntry::Kind kind);

// The entry at PATH with links resolved: a link to a folder is a folder, a
// link to a file a file, anything else (a missing target) stays a link.
FolderEntry resolveLinkEntity(const FolderEntry& entry);

} // namespace orbvane
