#include "features/webdavclient/remote_image_cache.h"

#include "core/concurrency/executors.h"
#include "core/diagnostics/error_reporter.h"
#include "core/files/svg_cost.h"
#include "core/net/http_client.h"
#include "features/viewers/viewer_image_cache.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QImageReader>
#include <QPointer>

namespace orbvane {
namespace {

// The current picture and its two neighbours, with room to spare.
constexpr int kKeptPictures = 4;

QImage decodeBytes(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kViewerImageAllocationMb);
    if (!imageReaderWithinCost(reader))
        return {};
    return reader.read();
}

QCoro::Task<QByteArray> fetchBytes(HttpClient& client, QString address, QMap<QString, QString> headers)
{
    HttpClientRequest request{.method = "GET", .url = QUrl(address)};
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        request.headers.set(it.key().toUtf8(), it.value().toUtf8());
    request.maxBodyBytes = RemoteImageCache::kMaxBytes;
    request.throwOnHttpError = true;
    auto sending = client.send(std::move(request));
    co_return (co_await sending).body;
}

// Uses only the app's services, which outlive any gallery.
QCoro::Task<QImage> fetchPicture(HttpClient& client, Executors& executors, QString address,
                                 QMap<QString, QString> headers)
{
    auto fetching = fetchBytes(client, address, headers);
    const QByteArray bytes = co_await fetching;
    auto decoding = executors.runCpu([bytes] { return decodeBytes(bytes); });
    co_return co_await std::move(decoding);
}

} // namespace

RemoteImageCache::RemoteImageCache(HttpClient& client, Executors& executors, QObject* parent)
    : QObject(parent), _client(client), _executors(executors), _images(kKeptPictures)
{
}

void RemoteImageCache::precache(const QString& address, const QMap<QString, QString>& headers)
{
    if (_images.contains(address) || _pending.contains(address))
        return;
    _pending.insert(address);
    ErrorReporter::runDetached(
        [](QPointer<RemoteImageCache> self, QString address, QMap<QString, QString> headers) -> QCoro::Task<void> {
            if (!self)
                co_return;
            auto loading = self->load(address, headers);
            co_await std::move(loading);
        }(this, address, headers));
}

QCoro::Task<QImage> RemoteImageCache::load(QString address, QMap<QString, QString> headers)
{
    QPointer<RemoteImageCache> self(this);
    if (QImage* kept = _images.object(address))
        co_return *kept;
    QImage image;
    try {
        auto fetching = fetchPicture(_client, _executors, address, headers);
        image = co_await std::move(fetching);
    } catch (const std::exception&) {
        image = QImage();
    }
    if (!self)
        co_return image;
    _pending.remove(address);
    // Failures are not kept: the page shows its broken-picture mark.
    if (!image.isNull())
        _images.insert(address, new QImage(image));
    co_return image;
}

QCoro::Task<QByteArray> RemoteImageCache::bytes(QString address, QMap<QString, QString> headers)
{
    try {
        auto fetching = fetchBytes(_client, address, headers);
        co_return co_await fetching;
    } catch (const std::exception&) {
        co_return QByteArray();
    }
}

QImage RemoteImageCache::cached(const QString& address) const
{
    const QImage* kept = _images.object(address);
    return kept ? *kept : QImage();
}

} // namespace orbvane
