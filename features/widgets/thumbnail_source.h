#pragma once

#include "features/widgets/thumbnail_cache.h"

#include <QAbstractItemView>
#include <QHash>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>

class QStyleOptionViewItem;

namespace orbvane {

// The delegates' side of the thumbnail cache: the thumbnail of a row
// (ThumbnailPathRole, ThumbnailModifiedRole) at a size, and a repaint of
// that row when a thumbnail it waited for arrives.
class ThumbnailSource : public QObject {
    Q_OBJECT
public:
    explicit ThumbnailSource(QObject* parent = nullptr);

    // Rows show placeholders without a cache.
    void setCache(ThumbnailCache* cache);
    ThumbnailCache* cache() const { return _cache; }

    // The row's thumbnail SIDE logical pixels square, or a null image while
    // it loads (the row is repainted when it is ready) or when there is none.
    QImage thumbnailFor(const QModelIndex& index, int side, const QStyleOptionViewItem& option);

private:
    struct Waiting {
        QPointer<QAbstractItemView> view;
        QPersistentModelIndex index;
    };
    void arrived(const ThumbnailKey& key);

    QPointer<ThumbnailCache> _cache;
    QMetaObject::Connection _ready;
    QHash<ThumbnailKey, Waiting> _waiting;
};

} // namespace orbvane
