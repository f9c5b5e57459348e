#pragma once

#include <QStyledItemDelegate>

namespace orbvane {

class AppTheme;
class ThumbnailCache;
class ThumbnailSource;

// Draws the file manager's tiles, one per grid cell: a card with rounded
// corners above the name (small type, centred, at most two lines). The card
// shows the picture of an image or a PDF cropped to fill (a play mark over
// a video's), else the folder icon in the primary colour or the file's
// icon. A selected tile has a border in the primary colour; in selection
// mode a circle or a check mark sits in the top end corner, otherwise the
// entry menu on a round half-transparent patch, and a shared folder's link
// badge in the bottom start corner. Mirrored right to left.
class FolderTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The gap between tiles, both ways; a cell is a tile with half a gap
    // around it.
    static constexpr int kGap = 12;
    // A tile's width to its height.
    static constexpr double kAspect = 0.82;

    // Where the parts of a tile go.
    struct TileGeometry {
        QRect tile;
        QRect card;
        QRect name;
        // The selection mark or the entry menu, and the link badge.
        QRect corner;
        QRect badge;
    };

    explicit FolderTileDelegate(QObject* parent = nullptr);

    void setThumbnailCache(ThumbnailCache* cache);
    // Every tile is TILEWIDTH wide and TILEWIDTH / kAspect tall.
    void setTileWidth(int tileWidth);
    QSize tileSize() const;
    TileGeometry geometryOf(const QRect& cell, Qt::LayoutDirection direction, const AppTheme& theme) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paintCard(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index, const QRect& card,
                   const AppTheme& theme) const;
    void paintCorners(QPainter& painter, const QModelIndex& index, const TileGeometry& geometry,
                      const AppTheme& theme) const;

    ThumbnailSource* _thumbnails;
    int _tileWidth = 118;
};

} // namespace orbvane
