#pragma once

#include <Qt>

namespace orbvane {

// The roles the file manager's rows and tiles read besides the kit's list
// roles (ListRole).
enum FolderEntryRole {
    // A FolderEntryMark.
    FolderMarkRole = Qt::UserRole + 80,
    // The icon is drawn in the primary colour (folders).
    FolderAccentRole,
    // A folder shared through a link: a link badge on its tile, a link
    // button on its row.
    FolderSharedRole,
    // A video: its picture carries a play mark.
    FolderVideoRole,
    // The row has a second line (an item count or a size), blank until it
    // is measured.
    FolderMeasuredRole,
};

// The selection mark of a row or tile: none outside selection mode, else an
// empty circle or a check mark.
enum class FolderEntryMark { none, unselected, selected };

} // namespace orbvane
