/*
 * Relays remote WebDAV files to local players over loopback HTTP, decrypting them on the way when
 * there is a cipher. start() derives the cipher and the key, then starts a thread and has the
 * server listen there; the port becomes non-zero last and marks the proxy as usable. A player's
 * request for a handed-out address reaches handle(), which looks its id up and leaves the
 * streaming to relay(). The port is atomic and the id table is locked, because the owner's thread
 * and the proxy's thread both use them. dispose() stops the thread before the members are
 * destroyed.
 */
#include "core/webdavclient/media_decrypt_proxy.h"

#include "core/http/http_errors.h"
#include "core/http/http_request.h"
#include "core/http/http_response.h"
#include "core/http/http_server.h"
#include "core/net/http_answer_stream.h"
#include "core/net/http_client.h"
#include "core/util/log_categories.h"
#include "core/webdav/webdav_exception.h"

#include <QMutexLocker>
#include <QObject>
#include <QStringDecoder>
#include <QThread>
#include <QUrlQuery>

#include <openssl/crypto.h>
#include <openssl/rand.h>

namespace orbvane {
namespace {

constexpr int kKeyBytes = 16;

// The 16 random bytes become 32 hex digits, which need no escaping in a query string. A failed
// generator throws, so no proxy starts with a guessable key.
QByteArray freshKey()
{
    unsigned char bytes[kKeyBytes];
    if (RAND_bytes(bytes, kKeyBytes) != 1)
        throw WebDavException(QStringLiteral("no secure random bytes for the media proxy's key"));
    return QByteArray(reinterpret_cast<const char*>(bytes), kKeyBytes).toHex();
}

// CRYPTO_memcmp takes the same time wherever the first difference lies, but it needs buffers of
// equal length, hence the size check in front.
bool sameSecret(const QByteArray& given, const QByteArray& key)
{
    return given.size() == key.size() && CRYPTO_memcmp(given.constData(), key.constData(), key.size()) == 0;
}

// QMap compares its keys by case, so both usual spellings are looked up. With neither present the
// result is empty, and cryptoFromAuth() then gives no cipher.
QByteArray authorizationOf(const QMap<QString, QString>& headers)
{
    if (headers.contains(QStringLiteral("Authorization")))
        return headers.value(QStringLiteral("Authorization")).toUtf8();
    return headers.value(QStringLiteral("authorization")).toUtf8();
}

// A missing, malformed or negative length gives none, and relay() then announces no length to the
// player.
std::optional<qint64> lengthOf(const HttpHeaders& headers)
{
    if (!headers.contains("Content-Length"))
        return std::nullopt;
    bool ok = false;
    const qint64 length = headers.value("Content-Length").trimmed().toLongLong(&ok);
    if (!ok || length < 0)
        return std::nullopt;
    return length;
}

} // namespace

MediaDecryptProxy::MediaDecryptProxy() = default;

MediaDecryptProxy::~MediaDecryptProxy()
{
    dispose();
}

QCoro::Task<std::optional<FsE2eCrypto>> MediaDecryptProxy::cryptoFromAuth(QString header)
{
    static const QString kBasic = QStringLiteral("Basic ");
    if (!header.startsWith(kBasic))
        co_return std::nullopt;
    // By default Qt skips characters that are not Base64; aborting instead keeps a damaged header
    // from yielding a different password and so a wrong key.
    const auto decoded = QByteArray::fromBase64Encoding(header.mid(kBasic.size()).trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        co_return std::nullopt;
    // Stateless makes a sequence cut off at the end count as an error. The decoder's result is
    // lazy: storing it in a QString runs the conversion, so hasError() means something only after
    // that line.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString pair = utf8(*decoded);
    if (utf8.hasError())
        co_return std::nullopt;
    // The first colon separates name and password, so "ann:a:b" gives the password "a:b".
    const qsizetype colon = pair.indexOf(QLatin1Char(':'));
    if (colon < 0)
        co_return std::nullopt;
    auto deriving = FsE2eCrypto::fromSecret(pair.mid(colon + 1));
    co_return co_await deriving;
}

QCoro::Task<void> MediaDecryptProxy::start(QMap<QString, QString> headers)
{
    // While the key is being derived isBound() is still false, so _starting is what turns away a
    // second call in that time.
    if (_starting || isBound() || _disposed)
        co_return;
    _starting = true;
    auto deriving = cryptoFromAuth(QString::fromUtf8(authorizationOf(headers)));
    std::optional<FsE2eCrypto> cipher;
    try {
        cipher = co_await deriving;
    } catch (...) {
        // Without this reset a failed derivation would block every later start().
        _starting = false;
        throw;
    }
    _starting = false;
    // Disposed while the key was derived.
    if (_disposed)
        co_return;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        _headers.set(it.key().toUtf8(), it.value().toUtf8());
    // Cipher, headers and key are complete before the thread exists, so the request handlers can
    // read them without a lock. A throw from freshKey() also leaves no thread to stop.
    _cipher = std::move(cipher);
    _key = freshKey();

    _thread = std::make_unique<QThread>();
    _thread->setObjectName(QStringLiteral("media proxy"));
    // Work invoked on this object runs in the thread it lives in, which is how onProxyThread()
    // gets there. It can only be moved from the thread that owns it now.
    _threadContext = std::make_unique<QObject>();
    _threadContext->moveToThread(_thread.get());
    _thread->start();
    QString why;
    // Capturing why by reference works because the call returns only after the lambda has run.
    onProxyThread([this, &why] {
        _client = std::make_unique<HttpClient>();
        _server = std::make_unique<HttpServer>(
            [this](HttpRequest& request, HttpResponse& response) { return handle(request, response); });
        // Port 0 lets the system choose; the port it chose is stored only once listening has
        // succeeded.
        if (_server->listen(QHostAddress(QHostAddress::LocalHost), 0)) {
            _port = _server->port();
            return;
        }
        why = _server->errorString();
        _server.reset();
        _client.reset();
    });
    if (!isBound()) {
        // The thread already runs at this point. Stopping it clears _thread, so start() can be
        // tried again and dispose() finds nothing to end.
        stopThread();
        throw WebDavException(QStringLiteral("the media proxy cannot listen on 127.0.0.1: %1").arg(why));
    }
    qCDebug(lcWebDav, "media proxy on 127.0.0.1:%u, %s", unsigned(port()),
            _cipher ? "decrypting" : "passing bodies through");
}

QString MediaDecryptProxy::localUrlFor(const QString& remoteUrl)
{
    // Read once, so that the check and the address use the same port.
    const quint16 bound = port();
    if (bound == 0)
        return remoteUrl;
    // Base 36 keeps ids short: 35 gives "z" and 36 gives "10". The counter needs no lock as only
    // the owner's thread uses it; the table below does.
    const QString id = QString::number(_nextId++, 36);
    {
        QMutexLocker lock(&_idsLock);
        _ids.insert(id, remoteUrl);
    }
    return QStringLiteral("http://127.0.0.1:%1/m/%2?k=%3").arg(bound).arg(id, QString::fromLatin1(_key));
}

void MediaDecryptProxy::dispose()
{
    // Set first, so that a start() still deriving its key stops before it makes a thread. A second
    // call, as from the destructor, returns at the missing thread.
    _disposed = true;
    {
        QMutexLocker lock(&_idsLock);
        _ids.clear();
    }
    if (!_thread)
        return;
    _port = 0;
    onProxyThread([this] {
        // Each running upstream request throws Cancelled, which ends its
        // local answer early.
        _client.reset();
        if (_server) {
            _server->close();
            _server.reset();
        }
    });
    stopThread();
}

// The caller sleeps until the proxy's event loop has run the work, so calling this from the
// proxy's own thread would deadlock.
void MediaDecryptProxy::onProxyThread(const std::function<void()>& work)
{
    QMetaObject::invokeMethod(_threadContext.get(), work, Qt::BlockingQueuedConnection);
}

void MediaDecryptProxy::stopThread()
{
    // What the last work posted (the ends of aborted requests) runs before
    // the loop stops: the queue is served in order.
    onProxyThread([] {});
    _thread->quit();
    // Destroying a QThread that still runs aborts the program, so the wait must come before the
    // resets.
    _thread->wait();
    _threadContext.reset();
    _thread.reset();
}

std::optional<QUrl> MediaDecryptProxy::remoteFor(const HttpRequest& request) const
{
    const quint16 bound = port();
    if (bound == 0)
        return std::nullopt;
    // The match is literal and a repeated Host header fails too: even "localhost" with the right
    // port is refused.
    if (request.headers.count("Host") != 1 || request.headers.value("Host") != "127.0.0.1:" + QByteArray::number(bound))
        return std::nullopt;
    if (!sameSecret(request.queryValue(QStringLiteral("k")).toLatin1(), _key))
        return std::nullopt;
    // "/m/1z" splits into "m" and "1z"; further segments are ignored, so "/m/1z/film.mp4" names
    // the same id.
    const QList<QByteArray> segments = request.path().mid(1).split('/');
    if (segments.size() < 2 || segments.at(0) != "m")
        return std::nullopt;
    QMutexLocker lock(&_idsLock);
    const auto found = _ids.constFind(QString::fromLatin1(segments.at(1)));
    if (found == _ids.cend())
        return std::nullopt;
    // The result is built before the lock is released, so the table cannot change under the
    // iterator.
    return QUrl(*found);
}

QCoro::Task<void> MediaDecryptProxy::handle(HttpRequest& request, HttpResponse& response)
{
    const std::optional<QUrl> remote = remoteFor(request);
    if (!remote) {
        co_await response.send(404);
        co_return;
    }
    try {
        auto relaying = relay(*remote, request, response);
        co_await relaying;
    } catch (const HttpConnectionClosed&) {
        throw;
    } catch (const std::exception& error) {
        qCDebug(lcWebDav, "media proxy: %s", error.what());
        // Once the headers are out the status can no longer change, so the error goes on to the
        // caller. Otherwise the 502 is sent below, since co_await is not allowed inside a catch
        // block.
        if (response.headersSent())
            throw;
    }
    if (!response.ended() && !response.headersSent()) {
        // relay() may have set the remote file's length and type already; they would not fit the
        // 502's body.
        response.headers() = HttpHeaders();
        co_await response.send(502);
    }
}

QCoro::Task<void> MediaDecryptProxy::relay(QUrl remote, HttpRequest& request, HttpResponse& response)
{
    if (!remote.isValid())
        throw WebDavException(QStringLiteral("not an address: %1").arg(remote.toString()));
    if (_cipher) {
        QUrlQuery query(remote);
        // Old values go first so that exactly one remains: "enc=0&v=2" becomes "v=2&enc=1".
        query.removeAllQueryItems(QStringLiteral("enc"));
        query.addQueryItem(QStringLiteral("enc"), QStringLiteral("1"));
        remote.setQuery(query);
    }
    HttpClientRequest upstream{.method = request.isHead() ? QByteArray("HEAD") : QByteArray("GET"), .url = remote};
    upstream.headers = _headers;
    // Range is the only header of the player that goes upstream.
    if (request.headers.contains("Range"))
        upstream.headers.set("Range", request.headers.value("Range"));
    upstream.timeout = kConnectTimeout;
    upstream.timeoutOnlyConnecting = true;
    upstream.directAnswer = true;

    HttpAnswerStream answer(*_client, std::move(upstream));
    // Declared after answer and so destroyed before it, while the stream the callback refers to
    // still exists.
    QObject watch;
    response.whenClientGone(&watch, [&answer] { answer.abort(); });
    auto heading = answer.head();
    const HttpClientResponse head = co_await heading;

    // A server that ignores "enc=1" answers without this header, and its body must pass unchanged
    // even though a cipher exists.
    const bool decrypting = _cipher && head.headers.value("X-Orbvane-Enc") == "1";
    response.setStatus(head.status);
    for (const char* name : {"Content-Type", "Content-Range", "Accept-Ranges"})
        if (head.headers.contains(name))
            response.setHeader(name, head.headers.value(name));
    if (const std::optional<qint64> length = lengthOf(head.headers)) {
        // The encrypted body carries a nonce the player does not get: nonce length plus 1000 bytes
        // upstream is announced as 1000. A body shorter than the nonce gives a negative number and
        // no length is set.
        const qint64 local = decrypting ? *length - FsE2eCrypto::kNonceLength : *length;
        if (local >= 0)
            response.setContentLength(local);
    }
    if (request.isHead()) {
        co_await response.end();
        co_return;
    }
    // One decryptor serves the whole answer, as its state must carry over from piece to piece.
    std::optional<FsE2eCrypto::StreamDecryptor> decryptor;
    if (decrypting)
        decryptor.emplace(_cipher->decryptor());
    for (;;) {
        auto reading = answer.read();
        QByteArray piece = co_await reading;
        if (piece.isEmpty())
            break;
        // The piece is the reader's alone: decrypted where it lies.
        if (decryptor)
            decryptor->updateInPlace(piece);
        // Decryption can use up a whole piece, for instance one holding only nonce bytes. That is
        // not the end of the stream, so the loop goes on.
        if (!piece.isEmpty()) {
            auto writing = response.write(std::move(piece));
            co_await writing;
        }
    }
    co_await response.end();
}

} // namespace orbvane
