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
    : ValueNotifier<MediaGalleryView>({}, parent), _headers(std::move(headers)), _encrypted(encrypted),
      _onDelete(std::move(onDelete)), _prefs(prefs), _texts(texts), _precache(std::move(precache))
{
    MediaGalleryView view;
    view.items = std::move(items);
    view.index = view.items.isEmpty() ? 0 : std::clamp(initialIndex, 0, int(view.items.size()) - 1);
    publish(viewAt(std::move(view)));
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
        failure = QString::fromUtf8(error.what());
        qCWarning(lcWebDav, "media gallery: the proxy did not start: %s", error.what());
    }
    if (state().closed) {
        if (proxy)
            proxy->dispose();
        co_return;
    }
    MediaGalleryView view = state();
    if (proxy)
        adoptProxy(std::move(proxy));
    else if (_encrypted)
        view.blocked = _texts.wgTextLoadFailed(failure);
    view.ready = true;
    publish(viewAt(std::move(view)));
    precacheAround(state().index);
}

void MediaGalleryModel::adoptProxy(std::unique_ptr<MediaDecryptProxy> proxy)
{
    _proxy = std::move(proxy);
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

MediaGalleryView MediaGalleryModel::viewAt(MediaGalleryView view) const
{
    const int count = int(view.items.size());
    view.title = count > 0 ? view.items.at(view.index).name : QString();
    view.counter = count >= 2 ? QStringLiteral("%1/%2").arg(view.index + 1).arg(count) : QString();
    view.left = view.controls && view.index > 0;
    view.right = view.controls && view.index < count - 1;
    return view;
}

void MediaGalleryModel::settle(int index)
{
    MediaGalleryView view = state();
    if (view.closed || index < 0 || index >= view.items.size())
        return;
    view.index = index;
    publish(viewAt(std::move(view)));
    precacheAround(index);
}

std::optional<int> MediaGalleryModel::go(int delta)
{
    const MediaGalleryView& view = state();
    if (view.items.isEmpty() || view.closed)
        return std::nullopt;
    const int target = std::clamp(view.index + delta, 0, int(view.items.size()) - 1);
    if (target == view.index)
        return std::nullopt;
    settle(target);
    return target;
}

bool MediaGalleryModel::key(int qtKey, bool repeat)
{
    if (repeat)
        return false;
    switch (qtKey) {
    case Qt::Key_Left:
        go(-1);
        return true;
    case Qt::Key_Right:
        go(+1);
        return true;
    case Qt::Key_Escape:
        close();
        return true;
    case Qt::Key_Delete:
    case Qt::Key_F8:
        requestDelete();
        return true;
    default:
        return false;
    }
}

void MediaGalleryModel::tap()
{
    MediaGalleryView view = state();
    view.controls = !view.controls;
    publish(viewAt(std::move(view)));
}

void MediaGalleryModel::setPageLock(bool locked)
{
    MediaGalleryView view = state();
    view.pageLock = locked;
    publish(std::move(view));
}

QCoro::Task<void> MediaGalleryModel::setFit(PhotoFit fit)
{
    MediaGalleryView view = state();
    view.fit = fit;
    publish(std::move(view));
    auto storing = _prefs.setPhotoFit(photoFitName(fit));
    co_await std::move(storing);
}

void MediaGalleryModel::requestDelete()
{
    MediaGalleryView view = state();
    if (view.items.isEmpty() || view.closed || view.deleteQuestion)
        return;
    view.deleteQuestion = _texts.fbDeleteConfirm(view.title);
    publish(std::move(view));
}

QCoro::Task<void> MediaGalleryModel::answerDelete(bool yes)
{
    MediaGalleryView asked = state();
    if (!asked.deleteQuestion)
        co_return;
    asked.deleteQuestion.reset();
    publish(asked);
    if (!yes)
        co_return;
    const WebDavMediaItem item = asked.items.at(asked.index);
    bool deleted = false;
    try {
        auto deleting = _onDelete(item);
        deleted = co_await std::move(deleting);
    } catch (const std::exception& error) {
        qCWarning(lcWebDav, "media gallery: delete failed: %s", error.what());
        deleted = false;
    }
    MediaGalleryView view = state();
    if (!deleted || view.closed)
        co_return;
    const qsizetype at = view.items.indexOf(item);
    if (at < 0)
        co_return;
    view.items.removeAt(at);
    if (view.items.isEmpty()) {
        view.index = 0;
        view.closed = true;
        publish(viewAt(std::move(view)));
        if (_proxy)
            _proxy->dispose();
        co_return;
    }
    // The page shown stays the one it was when another item went.
    if (at < view.index)
        --view.index;
    view.index = std::min(view.index, int(view.items.size()) - 1);
    publish(viewAt(std::move(view)));
    precacheAround(state().index);
}

void MediaGalleryModel::close()
{
    MediaGalleryView view = state();
    if (view.closed)
        return;
    view.closed = true;
    publish(std::move(view));
    if (_proxy)
        _proxy->dispose();
}

void MediaGalleryModel::precacheAround(int index)
{
    MediaGalleryView view = state();
    if (!view.ready || view.blocked)
        return;
    view.precached.clear();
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
