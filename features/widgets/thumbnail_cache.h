#pragma once

#include <QCache>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <QCoroTask>

namespace orbvane {

class Executors;

// Names one thumbnail: the file, the size in device pixels and the file's
// modification time as the caller knows it (from its listing), so a file
// that changed never shows its old picture.
struct ThumbnailKey {
    QString path;
    QSize size;
    QDateTime modified;

    friend bool operator==(const ThumbnailKey&, const ThumbnailKey&) = default;
};
size_t qHash(const ThumbnailKey& key, size_t seed = 0);

// Thumbnails of image files for lists and grids. A thumbnail is decoded on
// the CPU pool of Executors, already scaled by the image reader (a large
// photo is never decoded whole), and cropped to fill its square. Kept
// within a bound of memory, the least recently used going first. A file
// that is no readable image is remembered as such and not read again.
class ThumbnailCache : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kDefaultBytes = 24LL * 1024 * 1024;

    ThumbnailCache(Executors& executors, qint64 maxBytes = kDefaultBytes, QObject* parent = nullptr);

    // The thumbnail when it is here; otherwise a null image, and the load
    // starts (once per key) and ends with thumbnailReady(key).
    QImage thumbnail(const ThumbnailKey& key);
    // The thumbnail, loaded first when needed; a null image when the file
    // is no readable image. The cache must outlive the wait.
    QCoro::Task<QImage> load(ThumbnailKey key);

    bool contains(const ThumbnailKey& key) const { return _images.contains(key); }
    bool isLoading(const ThumbnailKey& key) const { return _pending.contains(key); }
    // Whether any load has not ended yet.
    bool isLoadingAny() const { return !_pending.isEmpty(); }
    // The memory the kept thumbnails take, counted as their pixels plus a
    // fixed cost per entry; never above maxBytes().
    qint64 bytes() const { return _images.totalCost(); }
    qint64 maxBytes() const { return _images.maxCost(); }
    int count() const { return static_cast<int>(_images.count()); }

signals:
    // The load of KEY ended, with a picture or without.
    void thumbnailReady(const orbvane::ThumbnailKey& key);

private:
    void start(const ThumbnailKey& key);
    void store(const ThumbnailKey& key, const QImage& image);
    // Keeps a finished read and tells the rows, once: both the read's
    // watcher and an awaiting load() call it, in whichever order the loop
    // delivers them.
    void finish(const ThumbnailKey& key, const QImage& image);
    static QImage read(const QString& path, QSize size);

    Executors& _executors;
    QCache<ThumbnailKey, QImage> _images;
    QHash<ThumbnailKey, QFuture<QImage>> _pending;
};

} // namespace orbvane
