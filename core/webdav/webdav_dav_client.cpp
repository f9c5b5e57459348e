/*
 * Speaks WebDAV to a server: listing, download, upload, delete, folder creation, move, and two
 * queries for a peer's sync index. Each call starts from prepare(), which adds the credentials,
 * the client's headers and the current stop token; listing and index calls then go through
 * sendWithin() for a whole-call limit, while download() sets up its own. Bodies of listings and
 * downloads flow into sinks, which are finished only after the status has been checked. The free
 * functions at the end filter the direct addresses a peer announces.
 */
#include "core/webdav/webdav_dav_client.h"

#include "core/files/bounded_json.h"
#include "core/files/file_name_fit.h"
#include "core/files/folder_index.h"
#include "core/webdav/body_allowance.h"
#include "core/webdav/download_sink.h"
#include "core/webdav/file_body_device.h"
#include "core/webdav/propfind_answer.h"
#include "core/webdav/propfind_sink.h"
#include "core/webdav/ranged_download.h"
#include "core/webdav/request_deadline.h"
#include "core/webdav/webdav_exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrlQuery>

#include <QCoroFuture>

#include <algorithm>
#include <filesystem>

namespace orbvane {

namespace {

constexpr qint64 kMaxIndexBytes = 512LL * 1024 * 1024;
// A listing's body goes to its sink; only an answer that failed is held,
// and it is read for nothing but its status.
constexpr qint64 kMaxFailureBodyBytes = 1024 * 1024;

// Kinds that sendOpening() reports as having no connection. A time-out is not among them, so it
// reaches the caller with its own kind.
bool isOpeningFailure(const HttpClientError& error)
{
    using Kind = HttpClientError::Kind;
    switch (error.kind()) {
    case Kind::HostNotFound:
    case Kind::ConnectionRefused:
    case Kind::Tls:
    case Kind::Network:
        return true;
    default:
        return false;
    }
}

void removeQuietly(const QString& path)
{
    QFile::remove(path);
}

// An unknown name gives indexOf() -1 and so 0, which makeUtc() takes as no month. The match is
// case-sensitive.
int monthNumber(const QString& name)
{
    static const QStringList months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return static_cast<int>(months.indexOf(name)) + 1;
}

// None for parts that match a pattern but make no real moment, such as 31 Feb or second 60.
std::optional<QDateTime> makeUtc(int year, const QString& month, int day, int hour, int minute, int second)
{
    const QDate date(year, monthNumber(month), day);
    const QTime time(hour, minute, second);
    if (monthNumber(month) == 0 || !date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    return QDateTime(date, time, Qt::UTC);
}

} // namespace

WebDavDavClient::WebDavDavClient(HttpClient& http, Executors& executors, QString user, QString password,
                                 Options options)
    : _user(std::move(user)), _password(std::move(password)), _options(std::move(options)), _http(http),
      _executors(executors)
{
}

// Cancels what is still in flight through the token each request took in prepare().
WebDavDavClient::~WebDavDavClient()
{
    _stop.request_stop();
}

// No header at all when both parts are empty; one of them alone still makes a pair. User "a" with
// password "b" gives "Basic YTpi".
QMap<QString, QString> WebDavDavClient::authHeaders() const
{
    if (_user.isEmpty() && _password.isEmpty()) {
        return {};
    }
    const QByteArray pair = (_user + QLatin1Char(':') + _password).toUtf8();
    return {{QStringLiteral("Authorization"), QStringLiteral("Basic ") + QString::fromLatin1(pair.toBase64())}};
}

void WebDavDavClient::close()
{
    _stop.request_stop();
    // A stopped source cannot be reset, so a new one takes its place: requests already prepared
    // stay cancelled, while later ones start with a live token. The client thus remains usable
    // after close().
    _stop = std::stop_source();
}

// The common start of every request. Callers override what differs for them, such as the time-out
// or the token, after this returns.
HttpClientRequest WebDavDavClient::prepare(QByteArray method, const QUrl& url) const
{
    if (_observer) {
        _observer(method, url);
    }
    HttpClientRequest request{.method = std::move(method), .url = url};
    const auto auth = authHeaders();
    for (auto it = auth.begin(); it != auth.end(); ++it) {
        request.headers.set(it.key().toLatin1(), it.value().toLatin1());
    }
    if (_options.isSyncClient) {
        request.headers.set("X-Orbvane-Sync", "1");
    }
    if (!_options.slotAddr.isEmpty()) {
        request.headers.set("X-Orbvane-Slot-Addr", _options.slotAddr.toUtf8());
    }
    request.timeout = kSendLimit;
    // The request carries the Authorization header, so redirects are held to the same origin.
    request.redirects = HttpRedirectPolicy::SameOrigin;
    request.cancel = _stop.get_token();
    if (_progress) {
        // Turns running totals into increments. Totals of 100, 250, 80 and 300 are told as 100,
        // 150, nothing and 50: a count that starts over is not told twice. The mark is behind a
        // shared pointer so that copies of the callback go on from the same value.
        request.onDownloadProgress = [progress = _progress, told = std::make_shared<qint64>(0)](qint64 done, qint64) {
            if (done > *told) {
                progress(done - *told);
                *told = done;
            }
        };
    }
    return request;
}

// Sends and rewords only the failures to reach the server; every other error passes on unchanged,
// so callers can still tell its kind.
QCoro::Task<HttpClientResponse> WebDavDavClient::sendOpening(HttpClientRequest request)
{
    try {
        auto sending = _http.send(std::move(request));
        co_return co_await sending;
    } catch (const HttpClientError& error) {
        if (isOpeningFailure(error)) {
            throw WebDavException(QStringLiteral("Нет соединения: ") + error.message());
        }
        throw;
    }
}

// Puts a limit on the whole exchange. The deadline takes over the request's former token as its
// outer one, so close() still cancels the call.
QCoro::Task<HttpClientResponse> WebDavDavClient::sendWithin(HttpClientRequest request, std::chrono::milliseconds limit)
{
    // Copied now, as the request is moved away before the catch block needs its address.
    const QUrl url = request.url;
    const RequestDeadline deadline(request.cancel, limit);
    request.cancel = deadline.token();
    try {
        auto sending = sendOpening(std::move(request));
        co_return co_await sending;
    } catch (...) {
        deadline.rethrow(url);
    }
}

const std::optional<FsE2eCrypto>& WebDavDavClient::cipher()
{
    // A flag of its own, because a derivation may yield no cipher: testing _cipher alone would
    // derive again on every call.
    if (!_cipherDerived) {
        _cipher = FsE2eCrypto::derive(_password);
        _cipherDerived = true;
    }
    return _cipher;
}

// Marks a request as encrypted, replacing an earlier mark: "?a=1&enc=0" becomes "?a=1&enc=1".
// Without end-to-end mode or a cipher the address comes back as it was, and upload() takes a
// changed address as the sign to encrypt.
QUrl WebDavDavClient::withEncryption(QUrl url)
{
    if (!_endToEnd || !cipher()) {
        return url;
    }
    QUrlQuery query(url);
    query.removeAllQueryItems(QStringLiteral("enc"));
    query.addQueryItem(QStringLiteral("enc"), QStringLiteral("1"));
    url.setQuery(query);
    return url;
}

QByteArray WebDavDavClient::propfindBody(bool withHash)
{
    // The opening tag is left unclosed here, so that the second namespace can still be added
    // before the ">" that follows; without its declaration the n: prefix below would not be valid
    // XML.
    QByteArray body = R"(<?xml version="1.0" encoding="utf-8"?><d:propfind xmlns:d="DAV:")";
    if (withHash) {
        body += R"( xmlns:n="urn:orbvane")";
    }
    body += "><d:prop><d:displayname/><d:resourcetype/><d:getcontentlength/><d:getlastmodified/>";
    if (withHash) {
        body += "<n:contenthash/>";
    }
    body += "</d:prop></d:propfind>";
    return body;
}

QCoro::Task<QList<WebDavEntry>> WebDavDavClient::list(QUrl url)
{
    auto request = prepare("PROPFIND", url);
    // Depth 1 asks for the folder itself and its direct children, not the whole tree.
    request.headers.set("Depth", "1");
    request.headers.set("Content-Type", "text/xml; charset=utf-8");
    request.body = propfindBody(_options.requestHash);
    request.maxBodyBytes = kMaxFailureBodyBytes;
    auto sink = std::make_shared<PropfindSink>(_executors, url);
    request.bodySink = sink;
    request.directAnswer = true;
    auto sending = sendWithin(std::move(request), _limits.listing);
    const HttpClientResponse answer = co_await sending;
    if (answer.status == 401) {
        throw WebDavException(QStringLiteral("Требуются логин и пароль"), 401);
    }
    if (!answer.isSuccess()) {
        throw WebDavException(QStringLiteral("Ошибка сервера (%1)").arg(answer.status), answer.status);
    }
    // Only now are the entries asked for: a refusal has been thrown above, before the sink has to
    // make sense of its body.
    auto reading = sink->finish();
    co_return co_await reading;
}

// The same answer for a body already held in memory, fed in one piece.
QList<WebDavEntry> WebDavDavClient::parseMultistatus(const QByteArray& body, const QUrl& url)
{
    PropfindAnswer answer(url);
    answer.feed(body);
    return answer.finish();
}

// Reads the three date forms HTTP knows, each anchored at both ends. The weekday is matched but
// not compared with the date. Anything else gives none instead of an error.
std::optional<QDateTime> WebDavDavClient::parseHttpDate(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    static const QRegularExpression rfc1123(
        QStringLiteral(R"(^[A-Za-z]{3}, (\d{1,2}) ([A-Za-z]{3}) (\d{4}) (\d{2}):(\d{2}):(\d{2}) GMT$)"));
    static const QRegularExpression rfc850(
        QStringLiteral(R"(^[A-Za-z]+, (\d{1,2})-([A-Za-z]{3})-(\d{2}) (\d{2}):(\d{2}):(\d{2}) GMT$)"));
    // This form pads a one-digit day with a space, as in "Mar  4", hence the repeated blank before
    // it. It names no zone and is taken as UTC like the others.
    static const QRegularExpression asctime(
        QStringLiteral(R"(^[A-Za-z]{3} ([A-Za-z]{3}) +(\d{1,2}) (\d{2}):(\d{2}):(\d{2}) (\d{4})$)"));
    if (const auto m = rfc1123.match(trimmed); m.hasMatch()) {
        return makeUtc(m.captured(3).toInt(), m.captured(2), m.captured(1).toInt(), m.captured(4).toInt(),
                       m.captured(5).toInt(), m.captured(6).toInt());
    }
    if (const auto m = rfc850.match(trimmed); m.hasMatch()) {
        // Two-digit years: 70..99 are the 1900s, the rest this century.
        const int yy = m.captured(3).toInt();
        return makeUtc(yy >= 70 ? 1900 + yy : 2000 + yy, m.captured(2), m.captured(1).toInt(), m.captured(4).toInt(),
                       m.captured(5).toInt(), m.captured(6).toInt());
    }
    if (const auto m = asctime.match(trimmed); m.hasMatch()) {
        return makeUtc(m.captured(6).toInt(), m.captured(1), m.captured(2).toInt(), m.captured(3).toInt(),
                       m.captured(4).toInt(), m.captured(5).toInt());
    }
    return std::nullopt;
}

// The time a download may take: a base plus the size at the slowest rate still accepted. With an
// unknown or negative size there is nothing to reckon from, so no limit applies.
std::optional<std::chrono::milliseconds> WebDavDavClient::downloadLimit(std::optional<qint64> expectedSize) const
{
    if (!expectedSize || *expectedSize < 0)
        return std::nullopt;
    // At least 1, as the rate is a divisor below.
    const qint64 rate = std::max<qint64>(1, _limits.minDownloadBytesPerSecond);
    // Whole seconds and the remainder are reckoned apart, since size times 1000 could overflow for
    // a huge size. 2500 bytes at 1000 a second give 2 * 1000 + 500 * 1000 / 1000 = 2500 ms on top
    // of the base.
    return _limits.downloadBase +
           std::chrono::milliseconds(*expectedSize / rate * 1000 + *expectedSize % rate * 1000 / rate);
}

// Fetches into a part file beside the final name, checks size and hash, then renames. The local
// path therefore changes only once the content has passed each check that was asked for; a failure
// on the way removes the part file and leaves the path as it was.
QCoro::Task<QString> WebDavDavClient::download(QUrl url, QString localPath, std::optional<QString> expectedHash,
                                               std::optional<qint64> expectedSize)
{
    const QUrl target = withEncryption(url);
    const QString partPath = FileNameFit::partPathFor(localPath);
    QDir().mkpath(QFileInfo(localPath).absolutePath());
    // An empty expected hash counts as none.
    const bool checkHash = expectedHash && !expectedHash->isEmpty();
    // The body is decrypted, hashed and written as it arrives: a large file
    // is read from the network once and never again from the disk.
    auto request = prepare("GET", target);
    request.timeout = kBodyLimit;
    // Built from the token prepare() set, before the next line replaces it. It stands outside the
    // try block because the catch block asks it what happened.
    const RequestDeadline deadline(request.cancel, downloadLimit(expectedSize));
    request.cancel = deadline.token();
    const std::optional<FsE2eCrypto> bodyCipher = _endToEnd ? cipher() : std::nullopt;
    try {
        DownloadedFile written;
        // A size must be known to cut the file into ranges; smaller files and those of unknown
        // size come in one request.
        if (expectedSize && *expectedSize >= _rangedFrom) {
            RangedDownload ranges(_http, _executors, std::move(request), url.toString(), partPath, *expectedSize,
                                  _rangeBytes, bodyCipher, checkHash);
            auto fetching = ranges.run();
            written = co_await fetching;
        } else {
            auto sink = std::make_shared<DownloadSink>(_executors, partPath, bodyCipher, checkHash,
                                                       BodyAllowance(expectedSize, url.toString()));
            request.bodySink = sink;
            auto sending = _http.send(std::move(request));
            const HttpClientResponse answer = co_await sending;
            if (!answer.isSuccess()) {
                throw WebDavException(QStringLiteral("Ошибка загрузки (%1)").arg(answer.status));
            }
            // The sink's account of size and hash is complete only once finish() has been awaited.
            auto finishing = sink->finish();
            written = co_await finishing;
        }
        if (expectedSize && *expectedSize >= 0 && written.size != *expectedSize) {
            throw WebDavException(BodyAllowance::mismatch(written.size, *expectedSize, url.toString()));
        }
        // Only the expected side is lowered, so the computed hash has to be in lower case already.
        if (checkHash && written.hash != expectedHash->toLower()) {
            throw WebDavException(QStringLiteral("Файл доехал повреждённым: ") + url.toString());
        }
        std::error_code renameError;
        // Replaces an existing file at the target, which QFile::rename() would refuse to do.
        std::filesystem::rename(partPath.toStdString(), localPath.toStdString(), renameError);
        if (renameError) {
            throw AppError(QStringLiteral("Файл не записался: ") + localPath);
        }
    } catch (...) {
        // The part file goes first, since rethrow() does not return.
        removeQuietly(partPath);
        deadline.rethrow(url);
    }
    co_return localPath;
}

// Sends the file as a body that can be produced again, sealed when withEncryption() has marked the
// address.
QCoro::Task<void> WebDavDavClient::upload(QUrl url, QString file)
{
    const QUrl target = withEncryption(url);
    auto request = prepare("PUT", target);
    request.headers.set("Content-Type", "application/octet-stream");
    // Read in large blocks and, with a cipher, sealed as it is sent: the
    // bytes of one message, no copy on disk. Each attempt gets a fresh
    // nonce, so a file changed in between never reuses a keystream.
    std::optional<FsE2eCrypto> sealing;
    if (target != url) {
        // The cipher is there: withEncryption() changes an address only after cipher() has
        // returned one.
        sealing = *_cipher;
    }
    // Called for a device when the body is needed, not here, so a file that cannot be opened shows
    // as an error while sending.
    request.body = HttpDeviceBody{[file, sealing]() -> std::unique_ptr<QIODevice> {
        auto device = sealing ? std::make_unique<FileBodyDevice>(file, *sealing, FsE2eCrypto::freshNonce())
                              : std::make_unique<FileBodyDevice>(file);
        if (!device->open()) {
            throw AppError(QStringLiteral("Файл не открылся: ") + file);
        }
        return device;
    }};
    auto sending = _http.send(std::move(request));
    const HttpClientResponse answer = co_await sending;
    if (answer.status == 403) {
        throw WebDavException(QStringLiteral("Только просмотр"));
    }
    if (!answer.isSuccess()) {
        throw WebDavException(QStringLiteral("Ошибка загрузки (%1)").arg(answer.status));
    }
}

QCoro::Task<void> WebDavDavClient::remove(QUrl url)
{
    auto sending = _http.send(prepare("DELETE", url));
    const HttpClientResponse answer = co_await sending;
    // A 404 counts as done, as the resource is gone either way; deleting twice is no error.
    if (!answer.isSuccess() && answer.status != 404) {
        throw WebDavException(QStringLiteral("DELETE (%1)").arg(answer.status), answer.status);
    }
}

QCoro::Task<void> WebDavDavClient::mkcol(QUrl url)
{
    auto sending = _http.send(prepare("MKCOL", url));
    const HttpClientResponse answer = co_await sending;
    // WebDAV answers 405 when something already exists at the address, so creating a folder that
    // is there passes; a 301 passes as well.
    if (!answer.isSuccess() && answer.status != 301 && answer.status != 405) {
        throw WebDavException(QStringLiteral("MKCOL (%1)").arg(answer.status), answer.status);
    }
}

// Never replaces a file at the target: with Overwrite "F" the server has to refuse, and the
// exception carries its status so the caller can tell why.
QCoro::Task<void> WebDavDavClient::move(QUrl from, QUrl to)
{
    auto request = prepare("MOVE", from);
    request.headers.set("Destination", to.toString(QUrl::FullyEncoded).toUtf8());
    request.headers.set("Overwrite", "F");
    auto sending = _http.send(std::move(request));
    const HttpClientResponse answer = co_await sending;
    if (!answer.isSuccess()) {
        throw WebDavException(QStringLiteral("MOVE (%1)").arg(answer.status), answer.status);
    }
}

// Shared by both index queries. Throws on 401 and 403 and hands back every other status, which the
// two callers judge differently.
QCoro::Task<HttpClientResponse> WebDavDavClient::sendIndexRequest(QUrl baseUrl, QString query)
{
    QString text = baseUrl.toString(QUrl::FullyEncoded);
    // The base address may bring a query of its own: "/d?k=1" is continued with "&", "/d" with
    // "?".
    text += (text.contains(QLatin1Char('?')) ? QStringLiteral("&") : QStringLiteral("?")) + query;
    auto request = prepare("GET", QUrl(text, QUrl::StrictMode));
    request.maxBodyBytes = kMaxIndexBytes;
    request.timeout = kBodyLimit;
    auto sending = sendWithin(std::move(request), _limits.index);
    HttpClientResponse answer = co_await sending;
    if (answer.status == 401) {
        throw WebDavException(QStringLiteral("Требуются логин и пароль"), 401);
    }
    if (answer.status == 403) {
        throw WebDavException(QStringLiteral("Синхронизация отклонена"), 403);
    }
    co_return answer;
}

namespace {

// Passes on what the answer's headers tell. Both callers do this before parsing the body, so the
// announcements arrive even when the body turns out unreadable.
void announce(const HttpClientResponse& answer, const WebDavDavClient::OnDirect& onDirect,
              const WebDavDavClient::OnSlot& onSlot)
{
    if (onSlot) {
        onSlot(QString::fromUtf8(answer.headers.value("X-Orbvane-Slot")).trimmed());
    }
    if (onDirect) {
        onDirect(parseDirectEndpoints(QString::fromUtf8(answer.headers.value("X-Orbvane-Direct"))));
    }
}

// A peer's index: no object in it needs more keys than a version vector
// may have, and one key over that still shows the vector as too large.
std::optional<nlohmann::ordered_json> parseJson(const QByteArray& body)
{
    return parseBoundedJson(body, VersionVector::kMaxKeys + 1);
}

} // namespace

// None means that the peer has no index to use: a 404, a body that is not JSON within the bounds,
// or JSON that is no index. Other failed statuses throw.
QCoro::Task<std::optional<RemoteIndex>> WebDavDavClient::fetchIndex(QUrl baseUrl, OnDirect onDirect, OnSlot onSlot)
{
    auto sending = sendIndexRequest(baseUrl, QStringLiteral("syncindex=1&iv=2"));
    const HttpClientResponse answer = co_await sending;
    if (answer.status == 404) {
        co_return std::nullopt;
    }
    if (!answer.isSuccess()) {
        throw WebDavException(QStringLiteral("Ошибка сервера (%1)").arg(answer.status), answer.status);
    }
    announce(answer, onDirect, onSlot);
    const auto json = parseJson(answer.body);
    if (!json) {
        co_return std::nullopt;
    }
    try {
        co_return FolderIndex::parseWire(*json);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

// Milder than fetchIndex(): any status but 200 gives none instead of an exception, save the 401
// and 403 that sendIndexRequest() has already thrown.
QCoro::Task<std::optional<qint64>> WebDavDavClient::fetchIndexVersion(QUrl baseUrl, OnDirect onDirect, OnSlot onSlot)
{
    auto sending = sendIndexRequest(baseUrl, QStringLiteral("syncindex=1&ver=1"));
    const HttpClientResponse answer = co_await sending;
    if (answer.status != 200) {
        co_return std::nullopt;
    }
    announce(answer, onDirect, onSlot);
    const auto json = parseJson(answer.body);
    // The order matters: contains() comes before the const operator[], which must not be used on a
    // missing key.
    if (!json || !json->is_object() || !json->contains("version") || !(*json)["version"].is_number()) {
        co_return std::nullopt;
    }
    co_return (*json)["version"].get<qint64>();
}

// Accepts only a dotted IPv4 address from the private, loopback or link-local ranges. Host names
// and IPv6 fail the four-part test, so nothing has to be resolved.
bool isDirectReachableHost(const QString& host)
{
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4) {
        return false;
    }
    int octets[4];
    for (int i = 0; i < 4; ++i) {
        const QString& part = parts[i];
        // Leading zeros are refused because some parsers read "010" as octal 8 and others as 10.
        if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part.startsWith(QLatin1Char('0')))) {
            return false;
        }
        bool isNumber = false;
        octets[i] = part.toInt(&isNumber);
        // toInt() would take a sign, as in "+1"; the digit test rules that out.
        if (!isNumber || octets[i] < 0 || octets[i] > 255 ||
            !std::all_of(part.begin(), part.end(), [](QChar c) { return c.isDigit(); })) {
            return false;
        }
    }
    return octets[0] == 10 || octets[0] == 127 || (octets[0] == 192 && octets[1] == 168) ||
           (octets[0] == 172 && octets[1] >= 16 && octets[1] <= 31) || (octets[0] == 169 && octets[1] == 254);
}

QStringList parseDirectEndpoints(const QString& headerValue)
{
    QStringList endpoints;
    const QString value = headerValue.trimmed();
    if (value.isEmpty()) {
        return endpoints;
    }
    for (const QString& raw : value.split(QLatin1Char(','))) {
        // Counts the endpoints kept, so refused or repeated pieces do not use up the eight places.
        if (endpoints.size() >= 8) {
            break;
        }
        QString piece = raw.trimmed();
        const bool tunnel = piece.startsWith(QLatin1String("t:"));
        if (tunnel) {
            piece = piece.mid(2).trimmed();
        }
        const auto colon = piece.lastIndexOf(QLatin1Char(':'));
        // Needs at least one character on each side of the last colon.
        if (colon < 1 || colon == piece.size() - 1) {
            continue;
        }
        const QString host = piece.left(colon);
        bool isNumber = false;
        const int port = piece.mid(colon + 1).toInt(&isNumber);
        if (!isNumber || port < 1 || port > 65535 || !isDirectReachableHost(host)) {
            continue;
        }
        // Rebuilt from the parsed port, so "080" and "80" become the same text and the test below
        // finds the repeat. With and without "t:" the same address counts as two endpoints.
        const QString endpoint =
            (tunnel ? QStringLiteral("t:") : QString()) + host + QLatin1Char(':') + QString::number(port);
        if (!endpoints.contains(endpoint)) {
            endpoints << endpoint;
        }
    }
    return endpoints;
}

} // namespace orbvane
