#pragma once

#include "features/viewers/archive_reader.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace orbvane {

struct ArchiveFileRow {
    // The last component, the entry's name as stored, its size.
    QString name;
    QString entry;
    qint64 size = 0;
    QString sizeText;
    friend bool operator==(const ArchiveFileRow&, const ArchiveFileRow&) = default;
};

// One folder of an archive: its sub-folders (sorted), then its files
// (sorted by full name without case).
struct ArchiveFolderListing {
    QStringList folders;
    QList<ArchiveFileRow> files;
};

// An archive's entries as folders, by their normalised names, built once
// (off the event loop) so showing a folder walks only the path to it.
class ArchiveFolderTree {
public:
    ArchiveFolderTree() = default;
    explicit ArchiveFolderTree(const QList<ArchiveEntry>& entries);

    // The folder at PREFIX ("a/b/", empty for the top); empty when there
    // is no such folder.
    ArchiveFolderListing listing(const QString& prefix) const;

private:
    struct Folder {
        QMap<QString, int> folders;
        QList<ArchiveFileRow> files;
    };
    int folderAt(int parent, const QString& name);

    QList<Folder> _folders{Folder{}};
};

} // namespace orbvane
