#pragma once

#include "features/widgets/list_tile_geometry.h"
#include "features/widgets/list_tile_painter.h"

#include <QStyledItemDelegate>

#include <memory>

namespace orbvane {

class ThumbnailCache;
class ThumbnailSource;

// Draws the rows of a list view (a RowListModel's ListRole roles) as
// ListTile draws itself, through the same layout and drawing code: leading
// icon or thumbnail, title, subtitle, trailing text or icon, the hover,
// focus and selection states, mirrored right to left. Section header rows
// (RowKindRole) are drawn as small labels. One line of title and subtitle
// each, elided: 56 high, 72 with a subtitle.
class ListTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ListTileDelegate(QObject* parent = nullptr);

    // Rows with a ThumbnailPathRole show their thumbnail from CACHE (a
    // placeholder until it arrives); without a cache, the placeholder.
    void setThumbnailCache(ThumbnailCache* cache);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The rects the row at INDEX is drawn in, at OPTION's rect and direction.
    ListTileGeometry geometryOf(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // What the row at INDEX shows (its thumbnail as the cache has it now).
    ListTileContent contentOf(const QModelIndex& index, const QStyleOptionViewItem& option) const;

protected:
    // The painter for WIDGET's theme: one kept while the theme and the
    // app's font stay, so a scroll does not build fonts per row.
    const ListTilePainter& painterFor(const QWidget* widget) const;

private:
    ThumbnailSource* _thumbnails;
    mutable std::unique_ptr<ListTilePainter> _painter;
    mutable QFont _painterDesktopFont;
};

} // namespace orbvane
