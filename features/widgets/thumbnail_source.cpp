/*
 * Fetches row thumbnails from the cache and notes the row whose image is still loading. The
 * cache's ready signal brings the key back, and the noted view repaints that row. A row asks again
 * when painted, so a note is used once.
 */
#include "features/widgets/thumbnail_source.h"

#include "features/widgets/row_list_model.h"

#include <QStyleOptionViewItem>

namespace orbvane {

ThumbnailSource::ThumbnailSource(QObject* parent) : QObject(parent) {}

void ThumbnailSource::setCache(ThumbnailCache* cache)
{
    disconnect(_ready);
    _waiting.clear();
    _cache = cache;
    if (cache != nullptr)
        _ready = connect(cache, &ThumbnailCache::thumbnailReady, this, &ThumbnailSource::arrived);
}

QImage ThumbnailSource::thumbnailFor(const QModelIndex& index, int side, const QStyleOptionViewItem& option)
{
    const QString path = index.data(ThumbnailPathRole).toString();
    if (_cache == nullptr || path.isEmpty())
        return {};
    const qreal ratio = option.widget != nullptr ? option.widget->devicePixelRatioF() : 1.0;
    // The key is in device pixels: side 96 at ratio 1.5 asks for 144 x 144, and the ratio set on
    // the image brings it back to 96 logical pixels.
    const QSize size = QSize(side, side) * ratio;
    const ThumbnailKey key{path, size, index.data(ThumbnailModifiedRole).toDateTime()};
    QImage image = _cache->thumbnail(key);
    if (!image.isNull()) {
        image.setDevicePixelRatio(ratio);
        return image;
    }
    if (_cache->isLoading(key)) {
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        _waiting.insert(key, Waiting{const_cast<QAbstractItemView*>(view), QPersistentModelIndex(index)});
    }
    return {};
}

void ThumbnailSource::arrived(const ThumbnailKey& key)
{
    const auto found = _waiting.constFind(key);
    if (found == _waiting.cend())
        return;
    // Copied first, as erasing ends the life of the stored entry.
    const Waiting waiting = *found;
    _waiting.erase(found);
    if (waiting.view != nullptr && waiting.index.isValid())
        waiting.view->update(waiting.index);
}

} // namespace orbvane
