#pragma once

#include "features/widgets/list_tile_delegate.h"

namespace orbvane {

// The rows of the server list besides its server tiles, and the roles
// they are drawn from.
enum ServerListRole {
    // A ServerListRowType.
    ServerRowTypeRole = Qt::UserRole + 64,
    // A header's count.
    ServerCountRole,
    // A section header's accent (ServerSectionView::Accent).
    ServerAccentRole,
    // Whether a thin divider follows the tile (the next row is a tile).
    ServerDividerRole,
};

enum class ServerListRowType { tile, section, group, footer };

// Draws the server list: server tiles as list tiles (with the divider
// between consecutive tiles), section headers (bold title in the
// section's accent beside a pill with the count), group sub-headers
// (indented arrow, name and count) and the empty space below the last row,
// all mirrored right to left.
class ServerListDelegate : public ListTileDelegate {
    Q_OBJECT
public:
    // Room below the last row, so the floating button never covers it.
    static constexpr int kFooterHeight = 88;

    using ListTileDelegate::ListTileDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paintSection(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintGroup(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
};

} // namespace orbvane
