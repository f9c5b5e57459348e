#pragma once

#include "features/viewers/pager_model.h"
#include "features/viewers/photo_fit.h"
#include "features/webdavclient/webdav_media_item.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace orbvane {

class MediaDecryptProxy;

// What the gallery shows.
struct MediaGalleryView : PagerView {
    QList<WebDavMediaItem> items;
    // Until the proxy has started (or failed to), a black page and a
    // spinner.
    bool ready = false;
    // The neighbours asked of the image cache at the last page change.
    QList<int> precached;
    // Set when the files must not be read at all: the connection's bodies
    // are end-to-end encrypted and the decrypting proxy could not start, so
    // fetching them directly would only bring ciphertext through the relay.
    std::optional<QString> blocked;

    friend bool operator==(const MediaGalleryView&, const MediaGalleryView&) = default;
};

// The full-screen gallery over a remote folder's pictures, videos, texts and
// web pages (PagerModel). Remote reads go through a decrypting proxy started
// for the gallery (see MediaDecryptProxy); without it, straight to the
// server, except a video's: the player opens nothing but the proxy's
// loopback address.
class MediaGalleryModel : public PagerModel<MediaGalleryView, WebDavMediaItem, &MediaGalleryView::items> {
public:
    using Headers = QMap<QString, QString>;
    // Asks the image cache for a picture at an address, with the headers.
    using PrecacheFn = std::function<void(const QString& address, const Headers& headers)>;
    // Makes and starts the proxy; throws when it cannot.
    using ProxyStarter = std::function<QCoro::Task<std::unique_ptr<MediaDecryptProxy>>(Headers)>;

    // `encrypted`: the connection's bodies are end-to-end encrypted (one of
    // the user's own file servers with a password).
    MediaGalleryModel(QList<WebDavMediaItem> items, int initialIndex, Headers headers, bool encrypted,
                      DeleteFn onDelete, AppPreferences& prefs, const AppLocalizations& texts, PrecacheFn precache,
                      QObject* parent = nullptr);
    ~MediaGalleryModel() override;

    // Starts the proxy and maps every item to its local address, then shows
    // the pages; on a failure the pages read the server directly (or, when
    // encrypted, not at all).
    QCoro::Task<void> start(ProxyStarter starter = startProxy);
    static QCoro::Task<std::unique_ptr<MediaDecryptProxy>> startProxy(Headers headers);

    // The address pages read item INDEX from: the proxy's, else the remote.
    QString addressOf(int index) const;
    const Headers& headers() const { return _headers; }
    WebDavMediaItem current() const;

private:
    QString titleOf(const WebDavMediaItem& item) const override { return item.name; }
    void precacheAround(int index) override;
    void deleteFailed(const std::exception& error) override;
    void closed() override;
    void adoptProxy(std::unique_ptr<MediaDecryptProxy> proxy);

    Headers _headers;
    bool _encrypted;
    PrecacheFn _precache;
    std::unique_ptr<MediaDecryptProxy> _proxy;
    QMap<QString, QString> _local;
};

} // namespace orbvane
