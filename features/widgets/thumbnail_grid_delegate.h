#pragma once

#include <QStyledItemDelegate>

namespace orbvane {

class AppTheme;
class ThumbnailCache;
class ThumbnailSource;

// Draws the rows of a RowListModel as cells of a grid (a QListView in icon
// mode, AppListView's grid): the thumbnail, or the row's leading icon on a
// placeholder, with the title under it. Every cell has the same size.
class ThumbnailGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kDefaultThumbnailSize = 96;
    static constexpr int kPadding = 8;
    static constexpr int kTitleGap = 4;

    // Where the parts of a cell go.
    struct CellGeometry {
        QRect cell;
        QRect thumbnail;
        QRect title;
    };

    explicit ThumbnailGridDelegate(QObject* parent = nullptr);

    void setThumbnailCache(ThumbnailCache* cache);
    void setThumbnailSize(int side);
    int thumbnailSize() const { return _side; }
    // The size of every cell, for the view's grid, at the theme's fonts.
    QSize cellSize(const AppTheme& theme) const;
    CellGeometry geometryOf(const QRect& cell, const AppTheme& theme) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paintThumbnail(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                        const QRect& rect, const AppTheme& theme) const;

    ThumbnailSource* _thumbnails;
    int _side = kDefaultThumbnailSize;
};

} // namespace orbvane
