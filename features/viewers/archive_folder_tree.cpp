/*
 * Sorts a flat list of archive entries into folders once, so that a listing just follows the path
 * to one folder. Folders live in a single list and refer to each other by index, with the top at
 * index 0. The constructor creates them through folderAt() and fills in the files last, when they
 * can be sorted.
 */
#include "features/viewers/archive_folder_tree.h"

#include "features/viewers/archive_browser_model.h"

#include <algorithm>
#include <utility>

namespace orbvane {

ArchiveFolderTree::ArchiveFolderTree(const QList<ArchiveEntry>& entries)
{
    // Each folder's files with their sort keys until all are in.
    QList<QList<std::pair<QString, ArchiveFileRow>>> files(1);
    for (const ArchiveEntry& entry : entries) {
        const QString name = normalizeArchiveName(entry.name);
        const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (parts.isEmpty())
            continue;
        // A name ending in "/" is a folder whatever the entry says.
        const bool folder = entry.dir || name.endsWith(QLatin1Char('/'));
        int at = 0;
        // Parents are created even when the archive has no entry for them: "docs/img/a.png" alone
        // makes "docs" and "img" and puts the file in the second.
        for (qsizetype i = 0; i + 1 < parts.size(); ++i)
            at = folderAt(at, parts.at(i));
        if (folder) {
            folderAt(at, parts.last());
            continue;
        }
        // folderAt() may have added folders, and files must have a list for each index in
        // _folders.
        files.resize(_folders.size());
        files[at].append({name.toLower(), {parts.last(), entry.name, entry.size, formatArchiveSize(entry.size)}});
    }
    files.resize(_folders.size());
    for (qsizetype i = 0; i < files.size(); ++i) {
        auto& rows = files[i];
        // Keys are whole lower-case names; the stable sort keeps entries with equal keys in
        // archive order.
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [key, row] : rows)
            _folders[i].files.append(std::move(row));
    }
}

int ArchiveFolderTree::folderAt(int parent, const QString& name)
{
    if (const auto known = _folders.at(parent).folders.constFind(name); known != _folders.at(parent).folders.cend())
        return known.value();
    const int index = int(_folders.size());
    _folders.append(Folder{});
    // The parent is looked up again by index, since the append may have moved the list's elements.
    _folders[parent].folders.insert(name, index);
    return index;
}

ArchiveFolderListing ArchiveFolderTree::listing(const QString& prefix) const
{
    int at = 0;
    for (const QString& part : prefix.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const auto next = _folders.at(at).folders.constFind(part);
        if (next == _folders.at(at).folders.cend())
            return {};
        at = next.value();
    }
    const Folder& folder = _folders.at(at);
    // QMap yields its keys in ascending, case-sensitive order, so folder "B" comes before "a",
    // unlike the files.
    return {folder.folders.keys(), folder.files};
}

} // namespace orbvane
