#pragma once

#include "core/util/value_notifier.h"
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

class AppLocalizations;
class AppPreferences;
class MediaDecryptProxy;

// What the gallery shows.
struct MediaGalleryView {
    QList<WebDavMediaItem> items;
    int index = 0;
    // Until the proxy has started (or failed to), a black page and a
    // spinner.
    bool ready = false;
    QString title;
    // "2/5", only from two items on.
    QString counter;
    bool controls = true;
    bool left = false;
    bool right = false;
    // While a zoomable page reports two fingers, swiping is off.
    bool pageLock = false;
    PhotoFit fit = PhotoFit::fit;
    // The neighbours asked of the image cache at the last page change.
    QList<int> precached;
    // The delete question while it is asked.
    std::optional<QString> deleteQuestion;
    // Set when the files must not be read at all: the connection's bodies
    // are end-to-end encrypted and the decrypting proxy could not start, so
    // fetching them directly would only bring ciphertext through the relay.
    std::optional<QString> blocked;
    bool closed = false;

    friend bool operator==(const MediaGalleryView&, const MediaGalleryView&) = default;
};

// The full-screen gallery over a remote folder's pictures, videos, texts and
// web pages: its own copy of the items, the page shown, the fit every photo
// page uses, the controls, keys and the delete of the current item. Remote
// reads go through a decrypting proxy started for the gallery (see
// MediaDecryptProxy); without it, straight to the server, except a video's:
// the player opens nothing but the proxy's loopback address.
class MediaGalleryModel : public ValueNotifier<MediaGalleryView> {
public:
    static constexpr int kPageAnimationMs = 250;
    using Headers = QMap<QString, QString>;
    using DeleteFn = std::function<QCoro::Task<bool>(WebDavMediaItem)>;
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

    // The page view settled on INDEX.
    void settle(int index);
    // One page back or forward; the page to move to, or none.
    std::optional<int> go(int delta);
    // Key-down events; repeats are not handled. Whether it was.
    bool key(int qtKey, bool repeat);
    // A tap on the page area: controls shown or hidden.
    void tap();
    void setPageLock(bool locked);
    QCoro::Task<void> setFit(PhotoFit fit);
    void requestDelete();
    QCoro::Task<void> answerDelete(bool yes);
    void close();

private:
    MediaGalleryView viewAt(MediaGalleryView view) const;
    void precacheAround(int index);
    void adoptProxy(std::unique_ptr<MediaDecryptProxy> proxy);

    Headers _headers;
    bool _encrypted;
    DeleteFn _onDelete;
    AppPreferences& _prefs;
    const AppLocalizations& _texts;
    PrecacheFn _precache;
    std::unique_ptr<MediaDecryptProxy> _proxy;
    QMap<QString, QString> _local;
};

} // namespace orbvane
