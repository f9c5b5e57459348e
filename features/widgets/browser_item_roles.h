#pragma once

#include <Qt>

namespace orbvane {

// The roles a file list's rows and tiles read besides the kit's list roles
// (ListRole): what BrowserItemModel gives for each item.
enum BrowserItemRole {
    // A BrowserItemMark.
    BrowserMarkRole = Qt::UserRole + 80,
    // The icon is drawn in the primary colour (folders).
    BrowserAccentRole,
    // A folder shared through a link: a link badge on its tile, a link
    // button on its row.
    BrowserSharedRole,
    // A video: its picture carries a play mark.
    BrowserVideoRole,
    // The row has a second line (an item count or a size), blank until it
    // is measured.
    BrowserMeasuredRole,
};

// The selection mark of a row or tile: none outside selection mode, else an
// empty circle or a check mark.
enum class BrowserItemMark { none, unselected, selected };

} // namespace orbvane
