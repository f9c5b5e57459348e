/*
 * Looks up a typed place name over HTTP and turns the first hit into a MockLocation. search()
 * trims the query, builds the address with searchUrl() and has allowed() approve it; ask() then
 * sends the request under a time limit and passes a 200 body to readAnswer(). Each step that fails
 * ends in an empty result, with the refusals and request failures logged.
 */
#include "features/mocklocation/geocoding_service.h"

#include "core/net/http_client.h"
#include "core/util/hidden_characters.h"
#include "core/util/json_text.h"
#include "core/util/log_categories.h"
#include "core/util/timer_source.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>
#include <stop_token>

namespace orbvane {
namespace {

using Json = nlohmann::json;

// A coordinate sent as text ("55.7558"), as the service writes them; a
// number, a bad text or a value off the globe gives none.
std::optional<double> coordinateText(const Json& place, const char* key, double bound)
{
    const auto found = place.find(key);
    if (found == place.end() || !found->is_string())
        return std::nullopt;
    bool ok = false;
    const double value = fromStd(found->get<std::string>()).toDouble(&ok);
    if (!ok || !std::isfinite(value) || std::fabs(value) > bound)
        return std::nullopt;
    return value;
}

} // namespace

GeocodingService::GeocodingService(HttpClient& http, TimerSource& timers, GeocodingOptions options)
    : _http(http), _timers(timers), _options(std::move(options))
{
}

QUrl GeocodingService::searchUrl(const QString& base, const QString& query)
{
    // Trailing slashes go first, so that a base ending in "/" does not give "//search". In the
    // query, "a&b" becomes "a%26b".
    QString root = base;
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    const QByteArray address =
        root.toUtf8() + "/search?format=json&limit=1&accept-language=ru&q=" + QUrl::toPercentEncoding(query);
    // The address is already encoded. Strict mode makes a malformed base an invalid URL, which
    // search() refuses, instead of repairing it.
    return QUrl::fromEncoded(address, QUrl::StrictMode);
}

std::optional<MockLocation> GeocodingService::readAnswer(const QByteArray& body, const QString& query)
{
    // With exceptions turned off, bad JSON comes back as a discarded value, which is tested first.
    const Json answer = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (answer.is_discarded() || !answer.is_array() || answer.empty() || !answer.front().is_object())
        return std::nullopt;
    const Json& place = answer.front();
    // The typed query stands in when the name is absent or null; a name of another type rejects
    // the whole answer. Either text is cut at its first comma below: "Paris, France" gives
    // "Paris".
    QString name = query;
    const auto displayName = place.find("display_name");
    if (displayName != place.end() && !displayName->is_null()) {
        if (!displayName->is_string())
            return std::nullopt;
        name = fromStd(displayName->get<std::string>());
    }
    const std::optional<double> lat = coordinateText(place, "lat", 90);
    const std::optional<double> lng = coordinateText(place, "lon", 180);
    if (!lat || !lng)
        return std::nullopt;
    // The name is shown and stored: nothing in it may reorder or break it.
    return MockLocation{
        .name = withoutHiddenCharacters(name.section(QLatin1Char(','), 0, 0)).trimmed(), .lat = *lat, .lng = *lng};
}

bool GeocodingService::allowed(const QUrl& url) const
{
    if (url.scheme() == QLatin1String("https"))
        return true;
    // The host is compared as text, so "localhost" does not count as loopback here.
    return _options.allowLoopbackHttp && url.scheme() == QLatin1String("http") &&
           url.host() == QLatin1String("127.0.0.1");
}

QCoro::Task<std::optional<MockLocation>> GeocodingService::search(QString query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        co_return std::nullopt;
    const QUrl url = searchUrl(_options.base, trimmed);
    // Checked before anything is sent, so a refused base causes no request.
    if (!url.isValid() || !allowed(url)) {
        qCWarning(lcNet).noquote() << "place search: refusing" << _options.base << "(https only)";
        co_return std::nullopt;
    }
    auto asking = ask(url, trimmed);
    co_return co_await std::move(asking);
}

QCoro::Task<std::optional<MockLocation>> GeocodingService::ask(QUrl url, QString query)
{
    // The limit covers the whole exchange, not only the silences between
    // bytes: a server that trickles its answer is given up on all the same.
    const auto giveUp = std::make_shared<std::stop_source>();
    const std::unique_ptr<TimerHandle> limit =
        _timers.oneShot(_options.timeout.count(), [giveUp] { giveUp->request_stop(); });
    HttpClientRequest request{.method = "GET", .url = url};
    request.headers.set("User-Agent", kUserAgent);
    request.timeout = _options.timeout;
    request.redirects = HttpRedirectPolicy::Any;
    request.maxBodyBytes = 1024 * 1024;
    request.cancel = giveUp->get_token();
    try {
        auto sending = _http.send(std::move(request));
        const HttpClientResponse response = co_await std::move(sending);
        // Redirects of any kind are accepted above, so the address that finally answered has to
        // pass the same test before its body is read.
        if (!allowed(response.url)) {
            qCWarning(lcNet).noquote() << "place search: redirected off https, to" << response.url.host();
            co_return std::nullopt;
        }
        if (response.status != 200) {
            qCInfo(lcNet).noquote() << "place search answered" << response.status;
            co_return std::nullopt;
        }
        // Inside the try, so an exception while reading the answer also ends as "not found".
        co_return readAnswer(response.body, query);
    } catch (const std::exception& error) {
        qCInfo(lcNet).noquote() << "place search failed:" << error.what();
    }
    co_return std::nullopt;
}

} // namespace orbvane
