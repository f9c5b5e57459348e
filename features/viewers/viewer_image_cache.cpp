/*
 * Decodes photos on the CPU executor and keeps the results for the viewers, and makes the run's
 * extraction folder on first use. A precache call marks its path in _pending and starts
 * decodeInto; when the image comes back, the callback clears the mark, stores the image and emits
 * decoded. A cached call only looks up and starts nothing.
 */
#include "features/viewers/viewer_image_cache.h"

#include "core/media/ffmpeg_locator.h"

#include "core/concurrency/executors.h"
#include "core/diagnostics/error_reporter.h"
#include "core/files/svg_cost.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPointer>
#include <QTemporaryDir>

namespace orbvane {
namespace {

// The current page's photo and its two neighbours, with room to spare.
constexpr int kCachedPhotos = 4;

// KEEP captures the raw cache pointer, so it may run only after the QPointer shows that the cache
// still exists. PATH is a copy because the task outlives the caller's reference.
QCoro::Task<void> decodeInto(QPointer<ViewerImageCache> cache, Executors& executors, QString path,
                             std::function<void(QImage)> keep)
{
    auto decoding = executors.runCpu([path] { return decodeViewerImage(path); });
    QImage image = co_await std::move(decoding);
    if (cache)
        keep(std::move(image));
}

} // namespace

QImage decodeViewerImage(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kViewerImageAllocationMb);
    // Checked before read(), so a refused image is never decoded.
    if (!imageReaderWithinCost(reader))
        return {};
    return reader.read();
}

ViewerImageCache::ViewerImageCache(Executors& executors, QObject* parent)
    : QObject(parent), _executors(executors), _images(kCachedPhotos)
{
}

void ViewerImageCache::precache(const QString& path)
{
    if (_images.contains(path) || _pending.contains(path))
        return;
    _pending.insert(path);
    QPointer<ViewerImageCache> self(this);
    auto task = decodeInto(self, _executors, path, [this, path](QImage image) {
        _pending.remove(path);
        // Failures are not kept: the page shows its own fallback.
        if (image.isNull())
            return;
        // QCache takes ownership. Each entry costs 1, so a fifth photo drops the least recently
        // used one.
        _images.insert(path, new QImage(std::move(image)));
        emit decoded(path);
    });
    ErrorReporter::runDetached(std::move(task));
}

QImage ViewerImageCache::cached(const QString& path) const
{
    // A copy goes out, since a later insert may delete the cached object.
    const QImage* image = _images.object(path);
    return image ? *image : QImage();
}

ViewerServices::ViewerServices(Executors& executors)
    : _executors(executors), _images(executors), _posters(executors, [] { return FfmpegLocator::findBinary(); })
{
}

ViewerServices::~ViewerServices() = default;

QString ViewerServices::extractFolder()
{
    if (!_extract) {
        // mkdtemp: a new folder only this user may enter, so nobody else
        // can put a link where an entry will be written.
        _extract =
            std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath(QStringLiteral("orbvane-open-XXXXXX")));
        // An invalid folder is dropped, so the next call tries again.
        if (!_extract->isValid()) {
            _extract.reset();
            return {};
        }
        QFile::setPermissions(_extract->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return _extract->path();
}

void ViewerServices::keepExtracted()
{
    if (!extractFolder().isEmpty())
        _extract->setAutoRemove(false);
}

} // namespace orbvane
