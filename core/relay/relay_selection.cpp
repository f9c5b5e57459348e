/*
 * Orders the known relays and picks one by latency, region and weight. The text functions store
 * the account's relays as a host list plus region and weight objects; the parse functions read
 * those objects back into the maps that ordering and picking take. Each map is looked up by the
 * exact host text, so a ping must carry the same spelling as the stored relay, port included.
 */
#include "core/relay/relay_selection.h"

#include "core/network/billing_api_options.h"
#include "core/relay/relay_host_table.h"
#include "core/relay/remote_access_agent.h"
#include "core/util/json_text.h"
#include "core/vpn/random_source.h"

#include <QLocale>
#include <QRegularExpression>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace orbvane {
namespace {

const QString kRussia = QStringLiteral("ru");

bool isRussian(const QMap<QString, QString>& regions, const QString& host)
{
    // A host without a known region reads as empty text and so counts as not Russian.
    return regions.value(host) == kRussia;
}

} // namespace

RelaySelection::RelaySelection(QString apiRelay, RandomSource& random) : _apiRelay(std::move(apiRelay)), _random(random)
{
}

QString RelaySelection::defaultApiRelay()
{
    const QUrl base(BillingApiOptions::defaultRelayBase());
    // The service port is used just when the base URL names none.
    return base.host() + ':' + QString::number(base.port(RelayHostTable::kServicePort));
}

QStringList RelaySelection::relayHosts(const QString& storedHosts, const QMap<QString, QString>& regions,
                                       bool inRussia) const
{
    // Starting with the API relay means a stored copy of it is dropped as a repeat, though region
    // ordering may still move it back.
    QStringList hosts{_apiRelay};
    for (const QString& item : storedHosts.split(',')) {
        const QString host = item.trimmed();
        if (!host.isEmpty() && !hosts.contains(host))
            hosts.append(host);
    }
    return orderRelayHosts(hosts, regions, inRussia);
}

QStringList RelaySelection::orderRelayHosts(const QStringList& hosts, const QMap<QString, QString>& regions,
                                            bool inRussia)
{
    if (!inRussia)
        return hosts;
    QStringList russian;
    QStringList others;
    for (const QString& host : hosts)
        (isRussian(regions, host) ? russian : others).append(host);
    return russian.isEmpty() ? hosts : russian + others;
}

bool RelaySelection::deviceInRussia(const QString& localeName)
{
    static const QRegularExpression country(QStringLiteral("[_-]([A-Za-z]{2})"));
    // A country code outranks the language: "en-RU" counts as Russia and "ru_DE" does not. The
    // language prefix decides only when no code is found.
    const auto match = country.match(localeName);
    if (match.hasMatch())
        return match.captured(1).toUpper() == QLatin1String("RU");
    return localeName.toLower().startsWith(kRussia);
}

bool RelaySelection::deviceInRussia()
{
    return deviceInRussia(QLocale::system().name());
}

std::optional<QString> RelaySelection::pickOptimalFrom(std::vector<Ping> results, const QMap<QString, QString>& regions,
                                                       const QMap<QString, qint64>& weights, bool inRussia) const
{
    // Relays that gave no answer must go first, or they could keep the region filter or the band
    // from working on real times.
    std::erase_if(results, [](const Ping& ping) { return ping.elapsedMs >= RemoteAccessAgent::kRelayDown; });
    std::stable_sort(results.begin(), results.end(),
                     [](const Ping& a, const Ping& b) { return a.elapsedMs < b.elapsedMs; });
    if (results.empty())
        return std::nullopt;
    // Narrowing comes before the band, so the band starts at the fastest Russian relay. With a
    // Russian relay at 200 ms and another at 30 ms, the Russian one is picked; if no Russian relay
    // answered, the rest stay in play.
    if (inRussia &&
        std::any_of(results.begin(), results.end(), [&](const Ping& ping) { return isRussian(regions, ping.host); }))
        std::erase_if(results, [&](const Ping& ping) { return !isRussian(regions, ping.host); });
    // The list is still sorted, so the front is the fastest: 40 ms sets the limit at 120 ms, and a
    // relay at exactly 120 stays in.
    const qint64 limit = results.front().elapsedMs + kBandMs;
    std::erase_if(results, [limit](const Ping& ping) { return ping.elapsedMs > limit; });
    if (results.size() == 1)
        return results.front().host;

    std::vector<qint64> weightOf;
    qint64 total = 0;
    for (const Ping& ping : results) {
        // A missing weight counts as 1, and zero or negative ones are raised to 1, so the total is
        // positive and each relay in the band can be drawn.
        weightOf.push_back(std::clamp(weights.value(ping.host, kMinWeight), kMinWeight, kMaxWeight));
        total += weightOf.back();
    }
    // Walks the weights until the draw is used up. With weights 1 and 3 the total is 4: a draw of
    // 0 picks the first relay, and 1, 2 or 3 picks the second.
    auto r = static_cast<qint64>(_random.below(static_cast<quint64>(total)));
    for (size_t i = 0; i < results.size(); ++i) {
        r -= weightOf[i];
        if (r < 0)
            return results[i].host;
    }
    // Reached only if the draw were not below the total.
    return results.back().host;
}

// Repeated hosts are kept here; relayHosts drops them when it reads the text.
QString RelaySelection::hostsText(const QList<FsRelay>& relays)
{
    QStringList hosts;
    for (const FsRelay& relay : relays)
        if (!relay.host.trimmed().isEmpty())
            hosts.append(relay.host.trimmed());
    return hosts.join(',');
}

QString RelaySelection::regionsText(const QList<FsRelay>& relays)
{
    auto object = nlohmann::ordered_json::object();
    for (const FsRelay& relay : relays)
        if (!relay.host.trimmed().isEmpty())
            object[toStd(relay.host.trimmed())] = toStd(relay.region.trimmed());
    return fromStd(object.dump());
}

QString RelaySelection::weightsText(const QList<FsRelay>& relays)
{
    auto object = nlohmann::ordered_json::object();
    for (const FsRelay& relay : relays)
        if (!relay.host.trimmed().isEmpty())
            object[toStd(relay.host.trimmed())] = relay.weight;
    return fromStd(object.dump());
}

QMap<QString, QString> RelaySelection::parseRegions(const QString& text)
{
    QMap<QString, QString> regions;
    // Goes through the same parser for empty text, and whatever is not an object leaves the map
    // empty, which turns region ordering off.
    const auto json = parseJson(text);
    if (!json || !json->is_object())
        return regions;
    for (const auto& item : json->items())
        regions.insert(fromStd(item.key()), jsonToText(item.value()));
    return regions;
}

QMap<QString, qint64> RelaySelection::parseWeights(const QString& text)
{
    QMap<QString, qint64> weights;
    const auto json = parseJson(text);
    if (!json || !json->is_object())
        return weights;
    for (const auto& item : json->items())
        if (item.value().is_number_integer())
            weights.insert(fromStd(item.key()), item.value().get<qint64>());
    return weights;
}

} // namespace orbvane
