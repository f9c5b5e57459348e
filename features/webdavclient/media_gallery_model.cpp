/*
 * Drives a remote media gallery: start() awaits the proxy, maps the items' remote addresses to
 * local ones and then marks the view ready. Precaching does nothing before that, or while the view
 * is blocked. The address map is filled when the proxy is adopted and read through addressOf,
 * which falls back to the remote address.
 */
#include "features/webdavclient/media_gallery_model.h"

#include "core/storage/app_preferences.h"
#include "core/util/log_categories.h"
#include "core/webdavclient/media_decrypt_proxy.h"
#include "l10n/app_localizations.h"

#include <algorithm>

namespace orbvane {

MediaGalleryModel::MediaGalleryModel(QList<WebDavMediaItem> items, int initialIndex, Headers headers, bool encrypted,
                                     DeleteFn onDelete, AppPreferences& prefs, const AppLocalizations& texts,
                                     PrecacheFn precache, QObject* parent)
    : PagerModel(std::move(items), initialIndex, std::move(onDelete), prefs, texts, parent),
      _headers(std::move(headers)), _encrypted(encrypted), _precache(std::move(precache))
{
    show(state());
}

MediaGalleryModel::~MediaGalleryModel()
{
    if (_proxy)
        _proxy->dispose();
}

QCoro::Task<std::unique_ptr<MediaDecryptProxy>> MediaGalleryModel::startProxy(Headers headers)
{
    auto proxy = std::make_unique<MediaDecryptProxy>();
    auto starting = proxy->start(std::move(headers));
    co_await starting;
    co_return proxy;
}

QCoro::Task<void> MediaGalleryModel::start(ProxyStarter starter)
{
    std::unique_ptr<MediaDecryptProxy> proxy;
    QString failure;
    try {
        auto starting = starter(_headers);
        proxy = co_await starting;
    } catch (const std::exception& error) {
        // The message outlives the handler because an encrypted connection shows it on the blocked
        // page.
        failure = QString::fromUtf8(error.what());
        qCWarning(lcWebDav, "media gallery: the proxy did not start: %s", error.what());
    }
    // The gallery may have closed during the await. closed() found no proxy to dispose then, so
    // one that arrives late is disposed here.
    if (state().closed) {
        if (proxy)
            proxy->dispose();
        co_return;
    }
    MediaGalleryView view = state();
    // The addresses are mapped before ready is shown, or pages built on that change would read the
    // remote ones.
    if (proxy)
        adoptProxy(std::move(proxy));
    else if (_encrypted)
        view.blocked = texts().wgTextLoadFailed(failure);
    view.ready = true;
    show(std::move(view));
    // Calls made before the view was ready returned early, so the first page's neighbours are
    // asked for here.
    precacheAround(state().index);
}

void MediaGalleryModel::adoptProxy(std::unique_ptr<MediaDecryptProxy> proxy)
{
    _proxy = std::move(proxy);
    // Items with the same url share one local address.
    for (const WebDavMediaItem& item : state().items)
        if (!_local.contains(item.url))
            _local.insert(item.url, _proxy->localUrlFor(item.url));
}

QString MediaGalleryModel::addressOf(int index) const
{
    const MediaGalleryView& view = state();
    if (index < 0 || index >= view.items.size())
        return {};
    const QString& url = view.items.at(index).url;
    return _local.value(url, url);
}

WebDavMediaItem MediaGalleryModel::current() const
{
    const MediaGalleryView& view = state();
    return view.items.isEmpty() ? WebDavMediaItem{} : view.items.at(view.index);
}

void MediaGalleryModel::deleteFailed(const std::exception& error)
{
    qCWarning(lcWebDav, "media gallery: delete failed: %s", error.what());
}

void MediaGalleryModel::closed()
{
    // The proxy object is kept, so the destructor calls dispose on it again.
    if (_proxy)
        _proxy->dispose();
}

void MediaGalleryModel::precacheAround(int index)
{
    MediaGalleryView view = state();
    if (!view.ready || view.blocked)
        return;
    view.precached.clear();
    // At index 0 of three items, -1 is out of range and only 1 is asked for, provided it is a
    // raster picture.
    for (const int at : {index - 1, index + 1}) {
        if (at < 0 || at >= view.items.size() || !view.items.at(at).isRaster())
            continue;
        view.precached.append(at);
        if (_precache)
            _precache(addressOf(at), _headers);
    }
    publish(std::move(view));
}

} // namespace orbvane
