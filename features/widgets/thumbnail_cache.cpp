#include "features/widgets/thumbnail_cache.h"

#include "core/concurrency/executors.h"
#include "core/files/svg_cost.h"

#include <QCoroFuture>
#include <QFutureWatcher>
#include <QImageReader>
#include <QPointer>

namespace orbvane {
namespace {

// What an entry costs beside its pixels: the key, the node, the image header.
constexpr qint64 kEntryOverhead = 256;

qint64 costOf(const ThumbnailKey& key, const QImage& image)
{
    return kEntryOverhead + key.path.size() * static_cast<qint64>(sizeof(QChar)) + image.sizeInBytes();
}

} // namespace

size_t qHash(const ThumbnailKey& key, size_t seed)
{
    return qHashMulti(seed, key.path, key.size.width(), key.size.height(), key.modified.toMSecsSinceEpoch());
}

ThumbnailCache::ThumbnailCache(Executors& executors, qint64 maxBytes, QObject* parent)
    : QObject(parent), _executors(executors), _images(maxBytes)
{
}

QImage ThumbnailCache::thumbnail(const ThumbnailKey& key)
{
    if (const QImage* image = _images.object(key))
        return *image;
    start(key);
    return {};
}

QCoro::Task<QImage> ThumbnailCache::load(ThumbnailKey key)
{
    if (const QImage* image = _images.object(key))
        co_return *image;
    start(key);
    if (!_pending.contains(key))
        co_return QImage();
    QPointer<ThumbnailCache> self(this);
    QFuture<QImage> pending = _pending.value(key);
    const QImage image = co_await pending;
    // Kept before the caller goes on, whether or not the watcher came first.
    if (self)
        self->finish(key, image);
    co_return image;
}

void ThumbnailCache::start(const ThumbnailKey& key)
{
    if (_pending.contains(key) || key.path.isEmpty() || key.size.isEmpty())
        return;
    QFuture<QImage> future = _executors.runCpu([path = key.path, size = key.size] { return read(path, size); });
    _pending.insert(key, future);
    // The watcher is the cache's child: a cache that is gone hears nothing.
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, key] {
        const QImage image = watcher->future().resultCount() > 0 ? watcher->result() : QImage();
        watcher->deleteLater();
        finish(key, image);
    });
    watcher->setFuture(future);
}

void ThumbnailCache::finish(const ThumbnailKey& key, const QImage& image)
{
    if (!_pending.remove(key))
        return;
    store(key, image);
    emit thumbnailReady(key);
}

void ThumbnailCache::store(const ThumbnailKey& key, const QImage& image)
{
    const qint64 cost = costOf(key, image);
    // A picture larger than the whole bound is remembered as a failure, so
    // it is not read again on every paint.
    if (cost > maxBytes()) {
        _images.insert(key, new QImage, costOf(key, QImage()));
        return;
    }
    _images.insert(key, new QImage(image), cost);
}

QImage ThumbnailCache::read(const QString& path, QSize size)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // A drawing is drawn to be scaled: only one whose cost is known to be
    // small (a few KB can draw for minutes).
    if (!imageReaderWithinCost(reader))
        return {};
    const QSize original = reader.size();
    if (original.isValid()) {
        // Scaled to cover the square, then the middle of it; the reader
        // decodes at that scale where the format allows (JPEG).
        const QSize scaled = original.scaled(size, Qt::KeepAspectRatioByExpanding);
        reader.setScaledSize(scaled);
        reader.setScaledClipRect(
            QRect(QPoint((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2), size));
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (image.size() != size)
        image = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                    .copy(QRect(QPoint(0, 0), size));
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace orbvane
