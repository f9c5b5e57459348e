/*
 * Turns the rows of the file manager's view into list items, one for one and in the same order, so
 * an item's index is also its row's index.
 */
#include "features/filebrowser/folder_browser_items.h"

#include "core/files/file_kinds.h"

namespace orbvane {
namespace {

AppIcons::Name folderRowIcon(const FolderBrowserRow& row)
{
    // Folders are settled before the switch because the model gives them FileIcon::file, which
    // would show them as plain files.
    if (row.entry.isDir())
        return row.trashIcon ? AppIcons::Name::Delete : AppIcons::Name::Folder;
    switch (row.icon) {
    case FileIcon::image:
        return AppIcons::Name::Image;
    case FileIcon::film:
        return AppIcons::Name::Video;
    case FileIcon::audio:
        return AppIcons::Name::Audio;
    case FileIcon::document:
        return AppIcons::Name::Document;
    case FileIcon::zip:
        return AppIcons::Name::Archive;
    case FileIcon::file:
        break;
    }
    return AppIcons::Name::File;
}

} // namespace

QList<BrowserItem> folderBrowserItems(const FolderBrowserView& view, Qt::LayoutDirection direction)
{
    QList<BrowserItem> items;
    items.reserve(view.rows.size());
    for (const FolderBrowserRow& row : view.rows) {
        BrowserItem item;
        item.key = row.entry.path;
        item.title = row.name;
        // Still empty when the listing first appears; the model publishes again once it has
        // measured the entries.
        item.subtitle = row.subtitle;
        // A size ("781 KB") reads left to right in a right-to-left row too.
        if (row.entry.isFile() && !item.subtitle.isEmpty() && direction == Qt::RightToLeft)
            item.subtitle = QChar(0x200E) + item.subtitle + QChar(0x200E);
        item.icon = folderRowIcon(row);
        item.trailingIcon = AppIcons::Name::MoreVert;
        // Rows show the entry's icon; tiles its picture.
        if (row.pictureTile && view.grid) {
            item.picturePath = row.entry.path;
            item.pdfPicture = isPdfName(row.name);
        }
        if (row.pictureTile)
            item.pictureModified = row.modified;
        item.accent = row.entry.isDir();
        item.shared = row.shared;
        item.video = row.videoTile;
        // The same two kinds that the model measures; an entry that is neither folder nor file
        // gets no subtitle.
        item.measured = row.entry.isDir() || row.entry.isFile();
        items.append(std::move(item));
    }
    return items;
}

} // namespace orbvane
