/*
 * Collects the images an HTML page refers to and packs them with the page into an MHT archive.
 * buildMht calls fetchImages, which takes the image list from MhtArchive and gives the addresses
 * one by one to fetchOne. Each hop there repeats the same steps: check the URL, check the host's
 * addresses, then send one request whose body gathers in a sink with a size limit. An image that
 * fails a check or throws is left out while the others go on. A timer in fetchImages turns the
 * deadline into the stop token that fetchOne tests and hands to the client.
 */
#include "core/capture/mht_image_fetcher.h"

#include "core/concurrency/executors.h"
#include "core/net/http_body_sink.h"
#include "core/net/http_client.h"

#include <QCoroFuture>
#include <QHostInfo>
#include <QTimer>

#include <stop_token>

namespace orbvane {
namespace {

// Refuses an image whose declared or received size passes the limit, before
// or while its body arrives.
class CappedImageSink : public HttpBodySink {
public:
    explicit CappedImageSink(qint64 limit) : _limit(limit) {}

    void begin(const HttpClientResponse& head) override
    {
        bool ok = false;
        const qint64 declared = head.headers.value("Content-Length").trimmed().toLongLong(&ok);
        if (ok && declared > _limit)
            throw std::runtime_error("image larger than the limit");
    }

    QCoro::Task<void> write(QByteArray piece) override
    {
        // Tested before appending, so _bytes never holds more than _limit; a body of exactly
        // _limit bytes passes.
        if (_bytes.size() + piece.size() > _limit)
            throw std::runtime_error("image larger than the limit");
        _bytes.append(piece);
        co_return;
    }

    QByteArray take() { return std::move(_bytes); }

private:
    qint64 _limit;
    QByteArray _bytes;
};

// The header wins when present: "Image/PNG; q=1" gives "image/png". Otherwise the whole URL is
// searched, not just its end, so "a.png?w=200" still counts as PNG. With no match the answer is
// JPEG, which means a blank header never fails the "image/" test in fetchOne.
QString mimeOf(const QByteArray& contentType, const QString& url)
{
    if (!contentType.trimmed().isEmpty())
        return QString::fromLatin1(contentType.split(';').first().trimmed()).toLower();
    const QString lower = url.toLower();
    if (lower.contains(QLatin1String(".png")))
        return QStringLiteral("image/png");
    if (lower.contains(QLatin1String(".gif")))
        return QStringLiteral("image/gif");
    if (lower.contains(QLatin1String(".webp")))
        return QStringLiteral("image/webp");
    if (lower.contains(QLatin1String(".svg")))
        return QStringLiteral("image/svg+xml");
    return QStringLiteral("image/jpeg");
}

bool isWebUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool sameImageHost(const QUrl& a, const QUrl& b)
{
    return a.host().compare(b.host(), Qt::CaseInsensitive) == 0;
}

} // namespace

MhtImageFetcher::MhtImageFetcher(HttpClient& http, Executors& executors, Options options)
    : _http(http), _executors(executors), _options(options)
{
}

MhtImageFetcher::MhtImageFetcher(HttpClient& http, Executors& executors) : MhtImageFetcher(http, executors, {}) {}

bool MhtImageFetcher::isPublicAddress(const QHostAddress& given, bool allowLoopback)
{
    QHostAddress address = given;
    bool mapped = false;
    // An IPv6 address that wraps an IPv4 one is unwrapped first; otherwise a private IPv4 address
    // in that form would only meet the IPv6 tests below.
    if (const quint32 v4 = given.toIPv4Address(&mapped); mapped)
        address = QHostAddress(v4);
    if (address.isNull())
        return false;
    if (address.isLoopback())
        return allowLoopback;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 ip = address.toIPv4Address();
        // Compares the leading bits only; bits must be 1 to 32, as a shift by 32 is undefined. For
        // the 12-bit entry, 0xAC140101 >> 20 is 0xAC1, the same as the network's, so it is
        // refused, while 0xAC200001 gives 0xAC2 and does not match.
        const auto in = [ip](quint32 net, int bits) { return (ip >> (32 - bits)) == (net >> (32 - bits)); };
        return !(in(0x00000000, 8) || in(0x0A000000, 8) || in(0x64400000, 10) || in(0xA9FE0000, 16) ||
                 in(0xAC100000, 12) || in(0xC0A80000, 16) || in(0xE0000000, 4) || in(0xF0000000, 4));
    }
    const Q_IPV6ADDR ip = address.toIPv6Address();
    // The mask drops the lowest bit, so first bytes 0xfc and 0xfd both match.
    const bool uniqueLocal = (ip[0] & 0xfe) == 0xfc;
    const bool linkLocal = ip[0] == 0xfe && (ip[1] & 0xc0) == 0x80;
    const bool multicast = ip[0] == 0xff;
    return !(uniqueLocal || linkLocal || multicast || address == QHostAddress::AnyIPv6);
}

QCoro::Task<bool> MhtImageFetcher::hostAllowed(QString host)
{
    QHostAddress literal;
    if (literal.setAddress(host))
        co_return isPublicAddress(literal, _options.allowLoopback);
    // fromName blocks, so it runs on the I/O pool, with its own copy of host.
    QFuture<QList<QHostAddress>> lookup = _executors.runIo([host] { return QHostInfo::fromName(host).addresses(); });
    const QList<QHostAddress> addresses = co_await lookup;
    if (addresses.isEmpty())
        co_return false;
    // One refused address refuses the host, since nothing here decides which of them the client
    // will connect to.
    for (const QHostAddress& address : addresses) {
        if (!isPublicAddress(address, _options.allowLoopback))
            co_return false;
    }
    co_return true;
}

QCoro::Task<std::optional<MhtPart>> MhtImageFetcher::fetchOne(QUrl url, std::optional<QUrl> source,
                                                              std::stop_token stop)
{
    // With maxRedirects 3, hop runs from 0 to 3: four requests at most, and a redirect in the
    // fourth answer ends the loop with no image.
    for (int hop = 0; hop <= _options.maxRedirects; ++hop) {
        if (!isWebUrl(url))
            co_return std::nullopt;
        QCoro::Task<bool> check = hostAllowed(url.host());
        // The lookup does not see the token, so a stop is tested for once it is back.
        if (!co_await check || stop.stop_requested())
            co_return std::nullopt;
        // A new sink for each hop keeps a redirect's own body out of the image.
        auto sink = std::make_shared<CappedImageSink>(_options.maxImageBytes);
        HttpClientRequest request{.url = url};
        if (source && sameImageHost(url, *source))
            request.headers.set("Referer", source->toString(QUrl::FullyEncoded).toUtf8());
        request.bodySink = sink;
        // Following redirects in this loop, not in the client, puts each new URL through isWebUrl
        // and hostAllowed before it is requested.
        request.redirects = HttpRedirectPolicy::None;
        request.maxBodyBytes = 64 * 1024;
        request.timeout = _options.stall;
        request.cancel = stop;
        QCoro::Task<HttpClientResponse> sending = _http.send(std::move(request));
        const HttpClientResponse answer = co_await sending;
        if (answer.status >= 300 && answer.status < 400 && answer.headers.contains("Location")) {
            url = answer.url.resolved(QUrl(QString::fromUtf8(answer.headers.value("Location"))));
            continue;
        }
        if (answer.status != 200)
            co_return std::nullopt;
        QByteArray bytes = sink->take();
        if (bytes.isEmpty())
            co_return std::nullopt;
        const QString mime = mimeOf(answer.headers.value("Content-Type"), url.toString());
        if (!mime.startsWith(QLatin1String("image/")))
            co_return std::nullopt;
        co_return MhtPart{.url = url.toString(QUrl::FullyEncoded), .mime = mime, .bytes = std::move(bytes)};
    }
    co_return std::nullopt;
}

QCoro::Task<QList<MhtPart>> MhtImageFetcher::fetchImages(QString html, std::optional<QString> sourceUrl)
{
    const QStringList urls = MhtArchive::imageUrlsOf(html, sourceUrl);
    QList<MhtPart> parts;
    if (urls.isEmpty())
        co_return parts;
    std::optional<QUrl> source;
    if (sourceUrl && !sourceUrl->isEmpty())
        source = QUrl(*sourceUrl);
    std::stop_source deadline;
    // Declared after deadline, so it is destroyed first and its handler cannot touch a dead
    // stop_source. It fires while this coroutine is suspended in a co_await.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&deadline] { deadline.request_stop(); });
    timer.start(_options.deadline);
    // Failures use up places too: of 45 addresses with maxImages 40, the last five are never
    // tried.
    for (const QString& address : urls.mid(0, _options.maxImages)) {
        if (deadline.stop_requested())
            break;
        try {
            // The address as listed is what the HTML refers to, so that is
            // the part's Content-Location even after a redirect.
            QCoro::Task<std::optional<MhtPart>> fetching = fetchOne(QUrl(address), source, deadline.get_token());
            if (std::optional<MhtPart> part = co_await fetching) {
                part->url = address;
                parts.append(std::move(*part));
            }
        } catch (const std::exception&) {
            // This image is left out.
        }
    }
    co_return parts;
}

QCoro::Task<QByteArray> MhtImageFetcher::buildMht(QString html, std::optional<QString> sourceUrl)
{
    QCoro::Task<QList<MhtPart>> fetching = fetchImages(html, sourceUrl);
    const QList<MhtPart> parts = co_await fetching;
    co_return MhtArchive::write(html, sourceUrl, parts);
}

} // namespace orbvane
