#pragma once

#include "core/files/fs_e2e_crypto.h"
#include "core/http/http_headers.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QObject;
class QThread;

namespace orbvane {

class HttpClient;
class HttpRequest;
class HttpResponse;
class HttpServer;

// A small HTTP server on 127.0.0.1 that stands between the gallery's
// players and a remote WebDAV server. Players get plain local addresses; the
// proxy adds the connection's authorization upstream, passes byte ranges on
// so that video can seek, and, when the password gives a cipher, asks the
// user's own file server for the encrypted form of each file and decrypts
// it as it streams, so that a relay in between only carries ciphertext.
//
// Local addresses are "http://127.0.0.1:<port>/m/<id>?k=<key>": the key is
// random per proxy and a request must carry it and name exactly that host,
// else it is answered like an unknown id (404). Without both, any local
// process or any web page (through DNS rebinding) could read the user's
// remote files with the stored credentials.
//
// Bodies stream both ways piece by piece: the upstream connection is read
// only as fast as the player takes the answer. Upstream requests time out
// only while connecting (kConnectTimeout); a paused player may hold its
// stream as long as it likes.
//
// The server, its upstream client and every request run on the proxy's own
// thread with its own event loop: a player reads hundreds of megabytes a
// second while seeking or caching ahead, and none of that copying and
// decrypting should take turns with the screen. The public calls are made
// from the owner's thread; the ids are the only state both threads touch.
class MediaDecryptProxy {
public:
    static constexpr std::chrono::milliseconds kConnectTimeout{20000};

    MediaDecryptProxy();
    ~MediaDecryptProxy();
    MediaDecryptProxy(const MediaDecryptProxy&) = delete;
    MediaDecryptProxy& operator=(const MediaDecryptProxy&) = delete;

    // Keeps the headers (sent with every upstream request), makes the cipher
    // from their authorization and binds to 127.0.0.1 on a port of the
    // system's choice. Does nothing when bound already, or once disposed.
    // Throws WebDavException when the port cannot be bound.
    QCoro::Task<void> start(QMap<QString, QString> headers);
    // The local address for a remote one, a new id each call; the remote
    // address itself while not bound.
    QString localUrlFor(const QString& remoteUrl);
    // Aborts the upstream requests in flight, forgets every id and closes
    // the server with its connections. For good: later addresses are remote.
    void dispose();

    bool isBound() const { return _port.load() != 0; }
    quint16 port() const { return _port.load(); }
    bool decrypts() const { return _cipher.has_value(); }

    // The cipher a "Basic" authorization's password gives; none for any
    // other scheme, malformed Base64 or UTF-8, no ":", or an empty password.
    static QCoro::Task<std::optional<FsE2eCrypto>> cryptoFromAuth(QString header);

private:
    QCoro::Task<void> handle(HttpRequest& request, HttpResponse& response);
    // The remote address a local request names, or none (answered 404).
    std::optional<QUrl> remoteFor(const HttpRequest& request) const;
    QCoro::Task<void> relay(QUrl remote, HttpRequest& request, HttpResponse& response);
    // Runs work on the proxy's thread and returns when it is done.
    void onProxyThread(const std::function<void()>& work);
    void stopThread();

    // Created, used and destroyed on _thread only.
    std::unique_ptr<HttpServer> _server;
    std::unique_ptr<HttpClient> _client;
    // Set before the server listens, read-only after.
    std::optional<FsE2eCrypto> _cipher;
    HttpHeaders _headers;
    QByteArray _key;
    // Owner's thread.
    std::unique_ptr<QThread> _thread;
    std::unique_ptr<QObject> _threadContext;
    bool _starting = false;
    bool _disposed = false;
    quint64 _nextId = 0;
    // Both threads.
    std::atomic<quint16> _port{0};
    mutable QMutex _idsLock;
    QHash<QString, QString> _ids;
};

} // namespace orbvane
