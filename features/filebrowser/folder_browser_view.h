#pragma once

#include "core/files/file_kinds.h"
#include "core/files/folder_entry.h"

#include <QDateTime>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

namespace orbvane {

// One entry of the shown listing, as its row or tile draws it.
struct FolderBrowserRow {
    FolderEntry entry;
    QString name;
    FileIcon icon = FileIcon::file;
    // The trash folder draws a trash can instead of a folder.
    bool trashIcon = false;
    bool shared = false;
    // Tiles of these show a picture (an image, or a PDF's first page).
    bool pictureTile = false;
    bool videoTile = false;
    // The item count of a folder or the size of a file once measured.
    QString subtitle;
    // A picture tile's file time, read with the listing.
    QDateTime modified;

    friend bool operator==(const FolderBrowserRow&, const FolderBrowserRow&) = default;
};

// What the file manager shows.
struct FolderBrowserView {
    QString rootPath;
    QString currentPath;
    // The folder's name; "My folder" at the root.
    QString title;
    bool atRoot = true;
    bool inTrash = false;
    bool loading = true;
    bool grid = true;
    bool selectionMode = false;
    QStringList selected;
    QList<FolderBrowserRow> rows;
    // The rubber band in global coordinates while it is drawn.
    std::optional<QRect> band;
    // The blocks above the listing: "remote-access" and "share-links" at the
    // root, "trash" in the trash folder.
    QStringList sections;

    bool hasRoot() const { return !rootPath.isEmpty(); }

    friend bool operator==(const FolderBrowserView&, const FolderBrowserView&) = default;
};

// An item of one of the file manager's menus: the command word it runs and
// its label.
// The commands of the file manager's three menus (an entry's, the
// selection's and the empty area's).
enum class FolderCommand {
    openInSystem,
    share,
    unshare,
    size,
    copy,
    move,
    rename,
    remove,
    restore,
    deleteForever,
    link,
    shareFiles,
    paste,
    newFolder,
};

struct FolderMenuItem {
    FolderCommand command;
    QString label;
    friend bool operator==(const FolderMenuItem&, const FolderMenuItem&) = default;
};

// What opening an entry asks of the view: a folder was entered, or a viewer
// (archive browser, audio sheet, video player, the pager over the listing's
// plain files from INDEX) or the system's application is to show PATH.
struct FolderOpenRequest {
    enum class Kind { dir, archive, audio, video, pager, system, none };
    Kind kind = Kind::none;
    QString path;
    QStringList pagerFiles;
    int pagerIndex = 0;

    friend bool operator==(const FolderOpenRequest&, const FolderOpenRequest&) = default;
};

QString folderOpenKindWord(FolderOpenRequest::Kind kind);

} // namespace orbvane
