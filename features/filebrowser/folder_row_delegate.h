#pragma once

#include "features/widgets/list_tile_delegate.h"

namespace orbvane {

// Draws the file manager's rows: the kit's list tile with the folder icons
// in the primary colour, the selection circle or check mark in selection
// mode, a blank second line while a size or item count is measured, the
// link button of a shared folder before the entry menu, the primary
// container behind a selected row and a thin divider under every row.
class FolderRowDelegate : public ListTileDelegate {
    Q_OBJECT
public:
    using ListTileDelegate::ListTileDelegate;

    // Where a row's entry menu and its link button (a shared folder's)
    // answer a press, in a row drawn in ROW in DIRECTION.
    static QRect menuArea(const QRect& row, Qt::LayoutDirection direction);
    static QRect linkArea(const QRect& row, Qt::LayoutDirection direction);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace orbvane
