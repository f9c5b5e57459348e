#pragma once

#include "core/files/fs_e2e_crypto.h"
#include "core/files/remote_index.h"
#include "core/net/http_client.h"
#include "core/webdav/webdav_entry.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace orbvane {

class Executors;

struct WebDavDavClientOptions {
    // Marks requests as the sync engine's ("X-Orbvane-Sync").
    bool isSyncClient = false;
    // Listings ask for our server's content hash property.
    bool requestHash = false;
    // Slot identity of the server meant (remote token "/" device key).
    QString slotAddr;
};

// How long whole calls of the WebDAV client may take, so that a peer which
// trickles its answers fails alone instead of holding its caller.
struct WebDavTimeLimits {
    std::chrono::milliseconds listing{30'000};
    // An index or its version.
    std::chrono::milliseconds index{60'000};
    // A download of known size gets this plus the time its size takes at
    // the minimum rate; one of unknown size only the idle time-out.
    std::chrono::milliseconds downloadBase{60'000};
    qint64 minDownloadBytesPerSecond = 32 * 1024;
};

// The client of one WebDAV server and one set of credentials: plain WebDAV
// plus our own server's additions (content hashes, the sync index, slot
// addressing, end-to-end encrypted bodies). Every call takes a full URL.
// Several calls may run at once; close() cuts all of them. The index
// requests are virtual so that tests can stand in for a peer's answers.
class WebDavDavClient {
public:
    using Options = WebDavDavClientOptions;
    using OnDirect = std::function<void(const QStringList&)>;
    using OnSlot = std::function<void(const QString&)>;

    static constexpr std::chrono::seconds kConnectLimit{15};
    static constexpr std::chrono::seconds kSendLimit{30};
    static constexpr std::chrono::seconds kBodyLimit{60};
    static constexpr qint64 kRangedFrom = 64LL * 1024 * 1024;
    static constexpr qint64 kRangeBytes = 16LL * 1024 * 1024;

    // `http` and `executors` are the app's, outliving the client.
    WebDavDavClient(HttpClient& http, Executors& executors, QString user, QString password, Options options = {});
    virtual ~WebDavDavClient();
    WebDavDavClient(const WebDavDavClient&) = delete;
    WebDavDavClient& operator=(const WebDavDavClient&) = delete;

    bool endToEnd() const { return _endToEnd; }
    void setEndToEnd(bool on) { _endToEnd = on; }
    // A download whose size is known and at least `from` bytes is fetched as
    // ranges of `rangeBytes` over several connections at once.
    void setRangedDownloads(qint64 from, qint64 rangeBytes)
    {
        _rangedFrom = from;
        _rangeBytes = rangeBytes;
    }

    void setTimeLimits(WebDavTimeLimits limits) { _limits = limits; }
    // Told the method and URL of every request as it is made (a tool that
    // shows what an action sent); none by default.
    using RequestObserver = std::function<void(const QByteArray& method, const QUrl& url)>;
    void setRequestObserver(RequestObserver observer) { _observer = std::move(observer); }
    // Told how many more bytes of an answer arrived, as they arrive (a sync
    // pass that ends a peer which stopped making progress); none by default.
    using ProgressObserver = std::function<void(qint64 bytes)>;
    void setProgressObserver(ProgressObserver observer) { _progress = std::move(observer); }
    // The time a download of `expectedSize` bytes may take; none when the
    // size is not known.
    std::optional<std::chrono::milliseconds> downloadLimit(std::optional<qint64> expectedSize) const;

    QCoro::Task<QList<WebDavEntry>> list(QUrl url);
    // Streams the body to localPath + ".part" (a hidden upload file where
    // that name would be too long), checks it, renames it into
    // place and answers localPath. A failure leaves neither file behind. A
    // body that announces or brings more than `expectedSize` fails at once.
    QCoro::Task<QString> download(QUrl url, QString localPath, std::optional<QString> expectedHash = std::nullopt,
                                  std::optional<qint64> expectedSize = std::nullopt);
    QCoro::Task<void> upload(QUrl url, QString file);
    QCoro::Task<void> remove(QUrl url);
    QCoro::Task<void> mkcol(QUrl url);
    QCoro::Task<void> move(QUrl from, QUrl to);
    // None when the server has no index (404) or sends one that does not parse.
    virtual QCoro::Task<std::optional<RemoteIndex>> fetchIndex(QUrl baseUrl, OnDirect onDirect = {},
                                                               OnSlot onSlot = {});
    virtual QCoro::Task<std::optional<qint64>> fetchIndexVersion(QUrl baseUrl, OnDirect onDirect = {},
                                                                 OnSlot onSlot = {});

    // {"Authorization": ...} for players that fetch URLs themselves; empty
    // without credentials.
    QMap<QString, QString> authHeaders() const;
    // Cuts every request still running; later calls work again.
    void close();

    static QByteArray propfindBody(bool withHash);
    static QList<WebDavEntry> parseMultistatus(const QByteArray& body, const QUrl& url);
    static std::optional<QDateTime> parseHttpDate(const QString& text);

private:
    HttpClientRequest prepare(QByteArray method, const QUrl& url) const;
    QCoro::Task<HttpClientResponse> sendOpening(HttpClientRequest request);
    // sendOpening() with the whole call cut after `limit`.
    QCoro::Task<HttpClientResponse> sendWithin(HttpClientRequest request, std::chrono::milliseconds limit);
    QCoro::Task<HttpClientResponse> sendIndexRequest(QUrl baseUrl, QString query);
    const std::optional<FsE2eCrypto>& cipher();
    QUrl withEncryption(QUrl url);

    QString _user;
    QString _password;
    Options _options;
    bool _endToEnd = false;
    qint64 _rangedFrom = kRangedFrom;
    qint64 _rangeBytes = kRangeBytes;
    WebDavTimeLimits _limits;
    bool _cipherDerived = false;
    std::optional<FsE2eCrypto> _cipher;
    HttpClient& _http;
    Executors& _executors;
    std::stop_source _stop;
    RequestObserver _observer;
    ProgressObserver _progress;
};

// The endpoints of a peer's "X-Orbvane-Direct" header that this device may
// try: private IPv4 addresses with a valid port, at most eight, no repeats;
// "t:" marks one reached through the tunnel.
QStringList parseDirectEndpoints(const QString& headerValue);
// Whether a host is a dotted IPv4 address in a private, loopback or
// link-local range.
bool isDirectReachableHost(const QString& host);

} // namespace orbvane
