// The routing lists of RoutingRepository: server classes, groups, liveness,
// per-network memory, default server, forced tunnel, the Russian domain and
// app lists, per-app rules and split tunnelling. All keys are global.
#include "core/models/json_conversion_error.h"
#include "core/routing/app_classification.h"
#include "core/routing/force_tunnel_defaults.h"
#include "core/storage/preference_keys.h"
#include "core/storage/preference_store.h"
#include "core/storage/routing_repository.h"
#include "core/util/clock.h"
#include "core/util/format_error.h"
#include "core/util/json_text.h"

#include <vector>

namespace orbvane {

using namespace prefkeys;
using Json = nlohmann::ordered_json;

namespace {

// The anonymous namespace gives this helper internal linkage, so it does not clash with a function
// of the same name in another source file.
QString key(const char* name)
{
    return QString::fromLatin1(name);
}

// All four are in milliseconds, like _clock.nowMs(). Each keep time is twice the window in which
// an entry counts, so pruning does not remove one that a reader would still use. The network
// values do not fit a signed 32-bit integer, hence qint64.
constexpr qint64 kDeadWindowMs = 1'800'000;        // a dead mark counts for 30 minutes
constexpr qint64 kLivenessKeepMs = 3'600'000;      // and is dropped after an hour
constexpr qint64 kNetworkMemoryMs = 2'592'000'000; // a network's server is remembered for 30 days
constexpr qint64 kNetworkKeepMs = 5'184'000'000;   // and dropped after 60

// A stored JSON object; anything else (absent, empty, not JSON, not an
// object) reads as an empty one, which the next write replaces.
Json storedObject(PreferenceStore& preferences, const char* name)
{
    const auto text = preferences.getString(key(name));
    if (!text || text->isEmpty())
        return Json::object();
    auto json = parseJson(*text);
    if (!json || !json->is_object())
        return Json::object();
    // Moved because the dereferenced value is an lvalue, and returning it plainly would copy the
    // whole tree.
    return std::move(*json);
}

// Writes the complete object as one text. A caller therefore reads the stored object, changes it
// and writes all of it back; a partial object would erase the other entries.
QCoro::Task<void> storeObject(PreferenceStore& preferences, const char* name, const Json& object)
{
    return preferences.setString(key(name), fromStd(object.dump()));
}

// "at" of a liveness or network entry; 0 when missing or not a number.
qint64 stampOf(const Json& entry)
{
    // Reading 0 puts the entry at the start of the epoch, so with a present-day clock it fails the
    // age checks and is dropped at the next pruning write.
    const auto it = entry.find("at");
    if (it == entry.end() || !it->is_number())
        return 0;
    return it->get<qint64>();
}

// Domains are compared in this form: " Example.COM " becomes "example.com". Both sides of a
// comparison have to pass through it.
QString normDomain(const QString& domain)
{
    return domain.trimmed().toLower();
}

// Entries in order without duplicates (and, normalised, without empties).
QStringList orderedSet(const QStringList& entries, bool normalise)
{
    // The set answers whether a value was seen, the list keeps the order. The first occurrence
    // wins: "B.ru", "a.ru", " b.RU" normalised gives "b.ru", "a.ru".
    QStringList result;
    QSet<QString> seen;
    for (const auto& entry : entries) {
        const auto value = normalise ? normDomain(entry) : entry;
        // Blanks are dropped only when normalising; a list of server ids or package names keeps an
        // empty string.
        if (normalise && value.isEmpty())
            continue;
        if (!seen.contains(value)) {
            seen.insert(value);
            result.append(value);
        }
    }
    return result;
}

// Reading is all or nothing: one element that cannot be read makes the whole call throw, and no
// partial list is returned.
QList<AppRouteRule> decodeRules(const QString& text)
{
    const auto json = parseJson(text);
    if (!json || !json->is_array())
        throw FormatError(QStringLiteral("stored per-app route rules are not a JSON array"));
    QList<AppRouteRule> rules;
    // Whatever standard exception an element raises is turned into FormatError, so callers have
    // one type to catch for damaged rules.
    try {
        for (const auto& element : *json)
            rules.append(AppRouteRule::fromJson(element));
    } catch (const std::exception& e) {
        throw FormatError(QStringLiteral("stored per-app route rule cannot be read: ") + QString::fromUtf8(e.what()));
    }
    return rules;
}

QString encodeRules(const QList<AppRouteRule>& rules)
{
    auto array = Json::array();
    for (const auto& rule : rules)
        array.push_back(rule.toJson());
    return fromStd(array.dump());
}

// Removes all rules of the package, not just the first, so a caller that appends one afterwards
// ends with exactly one rule for it.
void dropRulesOf(QList<AppRouteRule>& rules, const QString& packageName)
{
    rules.removeIf([&](const AppRouteRule& r) { return r.packageName == packageName; });
}

} // namespace

// --- server-id sets ---------------------------------------------------------------

QStringList RoutingRepository::storedList(const char* name)
{
    // A missing key and an empty list look the same here. Readers that have to tell them apart,
    // such as getRuDomainsServer and getRuAppsAuto, ask the store directly.
    return _preferences.getStringList(key(name)).value_or(QStringList{});
}

QStringList RoutingRepository::idSet(const char* name)
{
    return orderedSet(storedList(name), false);
}

// Reads the list, changes it and writes it whole, which also saves it without duplicates. Adding
// an id already present keeps its position. This is a plain function and is done with the id
// before it returns; as a coroutine it could outlive the caller's parameter that the reference
// points to.
QCoro::Task<void> RoutingRepository::changeIdSet(const char* name, const QString& id, bool present)
{
    auto ids = idSet(name);
    if (present && !ids.contains(id))
        ids.append(id);
    if (!present)
        ids.removeAll(id);
    return _preferences.setStringList(key(name), ids);
}

// Managed, for example, yields getManagedServerIds, addManagedServerId and removeManagedServerId.
#define ORBVANE_ID_SET(Name, Key)                                                                                      \
    QStringList RoutingRepository::get##Name##ServerIds()                                                              \
    {                                                                                                                  \
        return idSet(Key);                                                                                             \
    }                                                                                                                  \
    QCoro::Task<void> RoutingRepository::add##Name##ServerId(QString id)                                               \
    {                                                                                                                  \
        return changeIdSet(Key, id, true);                                                                             \
    }                                                                                                                  \
    QCoro::Task<void> RoutingRepository::remove##Name##ServerId(QString id)                                            \
    {                                                                                                                  \
        return changeIdSet(Key, id, false);                                                                            \
    }

// The five lists are independent: adding an id to one does not take it out of another, unlike the
// added and removed pairs that moveBetweenLists handles.
ORBVANE_ID_SET(Managed, kManagedServers)
ORBVANE_ID_SET(Ru, kRuServers)
ORBVANE_ID_SET(NonForeign, kNonForeignServers)
ORBVANE_ID_SET(Proxy, kProxyServers)
ORBVANE_ID_SET(Whitelist, kWhitelistServers)
#undef ORBVANE_ID_SET

// --- groups ------------------------------------------------------------------------

QMap<QString, QString> RoutingRepository::getServerGroups()
{
    // QMap orders by server id, so the order of the stored object is not kept.
    QMap<QString, QString> groups;
    const auto object = storedObject(_preferences, kServerGroups);
    for (auto it = object.begin(); it != object.end(); ++it)
        groups.insert(fromStd(it.key()), jsonToText(it.value()));
    return groups;
}

QCoro::Task<void> RoutingRepository::setServerGroup(QString serverId, QString name)
{
    auto groups = storedObject(_preferences, kServerGroups);
    const auto id = toStd(serverId);
    const auto trimmed = name.trimmed();
    const auto current = groups.find(id);
    if (!trimmed.isEmpty()) {
        // The name is compared after trimming, so setting "  Home " over a stored "Home" writes
        // nothing.
        if (current != groups.end() && jsonToText(*current) == trimmed)
            co_return;
        groups[id] = toStd(trimmed);
    } else {
        // A blank name takes the server out of its group; if it had none, the store is left alone.
        if (current == groups.end())
            co_return;
        groups.erase(current);
    }
    co_await storeObject(_preferences, kServerGroups, groups);
}

// --- liveness ------------------------------------------------------------------------

QStringList RoutingRepository::getDeadServerIds()
{
    const auto now = _clock.nowMs();
    QStringList dead;
    const auto liveness = storedObject(_preferences, kLiveness);
    for (auto it = liveness.begin(); it != liveness.end(); ++it) {
        const auto& entry = it.value();
        if (!entry.is_object())
            continue;
        const auto mark = entry.find("dead");
        // The mark has to be a real boolean true and no older than the window; at exactly 30
        // minutes it still counts. An entry without a time stamp reads as 0 and fails here.
        if (mark != entry.end() && mark->is_boolean() && mark->get<bool>() && now - stampOf(entry) <= kDeadWindowMs)
            dead.append(fromStd(it.key()));
    }
    return dead;
}

QCoro::Task<void> RoutingRepository::setServerDead(QString serverId, bool dead)
{
    if (serverId.isEmpty())
        co_return;
    const auto now = _clock.nowMs();
    const auto stored = storedObject(_preferences, kLiveness);
    auto kept = Json::object();
    // Pruning happens on writing, into a fresh object, so nothing is erased while iterating.
    // Entries older than an hour and values that are not objects are left behind.
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (it.value().is_object() && stampOf(it.value()) >= now - kLivenessKeepMs)
            kept[it.key()] = it.value();
    }
    // A live result is stored as well and replaces an earlier dead mark at once. Each inner pair
    // starts with a string, which makes the JSON library build an object here and not an array.
    kept[toStd(serverId)] = Json{{"dead", dead}, {"at", now}};
    co_await storeObject(_preferences, kLiveness, kept);
}

// --- per-network memory -----------------------------------------------------------------

std::optional<QString> RoutingRepository::getNetworkTransport(const QString& networkKey)
{
    if (networkKey.isEmpty())
        return std::nullopt;
    const auto memory = storedObject(_preferences, kNetTransport);
    const auto entry = memory.find(toStd(networkKey));
    if (entry == memory.end() || !entry->is_object())
        return std::nullopt;
    // Expiry is only judged on reading: an entry 31 days old gives no server but stays stored
    // until a write from setNetworkTransport prunes it.
    if (_clock.nowMs() - stampOf(*entry) > kNetworkMemoryMs)
        return std::nullopt;
    const auto id = entry->find("id");
    if (id == entry->end() || !id->is_string() || id->get<std::string>().empty())
        return std::nullopt;
    return fromStd(id->get<std::string>());
}

QCoro::Task<void> RoutingRepository::setNetworkTransport(QString networkKey, QString serverId)
{
    // An empty server id is ignored and does not forget the network; what was remembered for it
    // stays.
    if (networkKey.isEmpty() || serverId.isEmpty())
        co_return;
    const auto now = _clock.nowMs();
    const auto stored = storedObject(_preferences, kNetTransport);
    auto kept = Json::object();
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (it.value().is_object() && stampOf(it.value()) >= now - kNetworkKeepMs)
            kept[it.key()] = it.value();
    }
    const auto name = toStd(networkKey);
    const auto current = kept.find(name);
    // The same server again keeps its first time: the memory expires 30 days
    // after it was first made.
    if (current != kept.end()) {
        const auto id = current->find("id");
        // Returning here also discards the pruning just done in the copy; a later write repeats
        // it.
        if (id != current->end() && id->is_string() && fromStd(id->get<std::string>()) == serverId)
            co_return;
    }
    // Reached for a new network or a different server; the entry is replaced and its time starts
    // again from now.
    kept[name] = Json{{"id", toStd(serverId)}, {"at", now}};
    co_await storeObject(_preferences, kNetTransport, kept);
}

// --- default server, switches -----------------------------------------------------------

std::optional<QString> RoutingRepository::getDefaultServerId()
{
    auto id = _preferences.getString(key(kDefaultServer));
    // The general automatic choice is translated on reading and the stored text stays as it is, so
    // callers of this getter do not meet "__auto__".
    if (id == QLatin1String("__auto__"))
        return QStringLiteral("__auto_foreign__");
    return id;
}

QCoro::Task<void> RoutingRepository::setDefaultServerId(std::optional<QString> id)
{
    return setTextOrRemove(key(kDefaultServer), id);
}

std::optional<QString> RoutingRepository::getLastAutoResolvedId()
{
    return _preferences.getString(key(kLastAutoResolvedId));
}

QCoro::Task<void> RoutingRepository::setLastAutoResolvedId(std::optional<QString> id)
{
    // An empty id counts as none, so the getter's callers do not have to test for an empty string
    // saved here.
    if (id && id->isEmpty())
        id.reset();
    return setTextOrRemove(key(kLastAutoResolvedId), id);
}

bool RoutingRepository::getKillSwitch()
{
    return boolOr(key(kKillSwitch), false);
}

QCoro::Task<void> RoutingRepository::setKillSwitch(bool value)
{
    return _preferences.setBool(key(kKillSwitch), value);
}

AdBlockMode RoutingRepository::getAdBlockMode()
{
    return adBlockModeFromName(_preferences.getString(key(kAdBlock)));
}

// Stored by name and not by number, so reordering the enumerators does not change what a saved
// value means.
QCoro::Task<void> RoutingRepository::setAdBlockMode(AdBlockMode mode)
{
    return _preferences.setString(key(kAdBlock), adBlockModeName(mode));
}

// --- forced tunnel ---------------------------------------------------------------------

QStringList RoutingRepository::getForceTunnel()
{
    // An empty stored list counts as none and brings back the built-in list, so forced tunnelling
    // cannot be emptied by saving no entries.
    const auto stored = storedList(kForceTunnel);
    return stored.isEmpty() ? builtinForceTunnelList() : stored;
}

// Entries are trimmed and blanks dropped, while case and duplicates are kept. A list of blanks
// alone is saved empty, and getForceTunnel then answers with the built-in list.
QCoro::Task<void> RoutingRepository::setForceTunnelServer(QStringList entries)
{
    QStringList cleaned;
    for (const auto& entry : entries) {
        const auto trimmed = entry.trimmed();
        if (!trimmed.isEmpty())
            cleaned.append(trimmed);
    }
    return _preferences.setStringList(key(kForceTunnel), cleaned);
}

// --- Russian route target, domains and apps ------------------------------------------------

QString RoutingRepository::getRuRouteTarget()
{
    // Three keys are tried in order, and a stored target wins over the other two whatever it
    // contains.
    if (auto target = _preferences.getString(key(kRuRouteTarget)))
        return *target;
    // A mode word that matches none of the three falls through to the boolean below.
    if (const auto mode = _preferences.getString(key(kRussiaRouteMode))) {
        if (*mode == QLatin1String("direct"))
            return QStringLiteral("__direct__");
        if (*mode == QLatin1String("foreignVpn"))
            return QStringLiteral("__auto_foreign__");
        if (*mode == QLatin1String("russiaVpn"))
            return QStringLiteral("__auto_ru__");
    }
    // Here a missing value differs from false: false gives "__auto_foreign__", while nothing
    // stored ends at "__direct__".
    if (const auto bypass = _preferences.getBool(key(kBypassRussia)))
        return *bypass ? QStringLiteral("__direct__") : QStringLiteral("__auto_foreign__");
    return QStringLiteral("__direct__");
}

// Writes only the first key that getRuRouteTarget looks at, so from then on the mode and the
// boolean are no longer consulted.
QCoro::Task<void> RoutingRepository::setRuRouteTarget(QString target)
{
    return _preferences.setString(key(kRuRouteTarget), target);
}

// Only a missing key falls back to the other list. An empty list returned by the store is a valid
// answer and means that there are no server domains.
QStringList RoutingRepository::getRuDomainsServer()
{
    if (auto domains = _preferences.getStringList(key(kRuDomainsServer)))
        return *domains;
    return storedList(kRuDomains);
}

// Duplicates are kept here; getEffectiveRuDomains drops them when it merges the lists.
QCoro::Task<void> RoutingRepository::setRuDomainsServer(QStringList domains)
{
    QStringList cleaned;
    for (const auto& domain : domains) {
        const auto normalised = normDomain(domain);
        if (!normalised.isEmpty())
            cleaned.append(normalised);
    }
    return _preferences.setStringList(key(kRuDomainsServer), cleaned);
}

QStringList RoutingRepository::getRuDomainsAdded()
{
    return storedList(kRuDomainsAdded);
}

QStringList RoutingRepository::getRuDomainsRemoved()
{
    return storedList(kRuDomainsRemoved);
}

QCoro::Task<void> RoutingRepository::moveBetweenLists(const char* into, const char* outOf, const QString& entry,
                                                      bool normalise)
{
    // The entry is a reference to a parameter of the calling method, which is gone once that
    // method returns its task. QCoro tasks start running at once, so this copy is made in time; do
    // not use the reference after a co_await.
    const auto value = normalise ? normDomain(entry) : entry;
    if (value.isEmpty())
        co_return;
    auto target = orderedSet(storedList(into), normalise);
    auto source = orderedSet(storedList(outOf), normalise);
    if (!target.contains(value))
        target.append(value);
    // Taking the value out of the other list keeps it from standing in both, where the removed
    // list would win.
    source.removeAll(value);
    // Compared as byte views because == on two char pointers compares addresses, not text.
    const auto addedFirst =
        QByteArrayView(into) == QByteArrayView(kRuDomainsAdded) || QByteArrayView(into) == QByteArrayView(kRuAppsAdded);
    std::vector<QCoro::Task<void>> writes;
    // The added list is written first in both directions. For an addition that is the target list,
    // for a removal the source list.
    if (addedFirst) {
        writes.push_back(_preferences.setStringList(key(into), target));
        writes.push_back(_preferences.setStringList(key(outOf), source));
    } else {
        writes.push_back(_preferences.setStringList(key(outOf), source));
        writes.push_back(_preferences.setStringList(key(into), target));
    }
    // Both store calls have been made by now; the loop only waits for them in the same order.
    for (auto& write : writes)
        co_await std::move(write);
}

QCoro::Task<void> RoutingRepository::addRuDomain(QString domain)
{
    return moveBetweenLists(kRuDomainsAdded, kRuDomainsRemoved, domain, true);
}

// The server's list is not touched. The entry in the removed list is what hides a server domain,
// and it keeps doing so after the server list has been replaced.
QCoro::Task<void> RoutingRepository::removeRuDomain(QString domain)
{
    return moveBetweenLists(kRuDomainsRemoved, kRuDomainsAdded, domain, true);
}

// Server domains come first, then the added ones, without duplicates and without anything in the
// removed list. Server "a.ru", "b.ru", added "C.ru" and removed "b.ru" give "a.ru", "c.ru".
QStringList RoutingRepository::getEffectiveRuDomains()
{
    QSet<QString> removed;
    for (const auto& domain : getRuDomainsRemoved())
        removed.insert(normDomain(domain));
    QStringList effective;
    for (const auto& domain : getRuDomainsServer() + getRuDomainsAdded()) {
        const auto normalised = normDomain(domain);
        if (!normalised.isEmpty() && !removed.contains(normalised) && !effective.contains(normalised))
            effective.append(normalised);
    }
    return effective;
}

bool RoutingRepository::getRuWideDomains()
{
    return boolOr(key(kRuWideDomains), false);
}

QCoro::Task<void> RoutingRepository::setRuWideDomains(bool value)
{
    return _preferences.setBool(key(kRuWideDomains), value);
}

// As with the server domains, only a missing key falls back to the other list; an empty one is
// taken as it is.
QStringList RoutingRepository::getRuAppsAuto()
{
    if (auto apps = _preferences.getStringList(key(kRuAppsAuto)))
        return *apps;
    return storedList(kRuBypassPackages);
}

QCoro::Task<void> RoutingRepository::setRuAppsAuto(QStringList apps)
{
    return _preferences.setStringList(key(kRuAppsAuto), apps);
}

QStringList RoutingRepository::getRuAppsAdded()
{
    return storedList(kRuAppsAdded);
}

QStringList RoutingRepository::getRuAppsRemoved()
{
    return storedList(kRuAppsRemoved);
}

// Package names are matched exactly, so they are passed on without trimming or lower-casing.
QCoro::Task<void> RoutingRepository::addRuApp(QString packageName)
{
    return moveBetweenLists(kRuAppsAdded, kRuAppsRemoved, packageName, false);
}

QCoro::Task<void> RoutingRepository::removeRuApp(QString packageName)
{
    return moveBetweenLists(kRuAppsRemoved, kRuAppsAdded, packageName, false);
}

QStringList RoutingRepository::getEffectiveRuApps()
{
    const auto removedList = getRuAppsRemoved();
    // The list has a name because the set is built from its begin and end; two separate calls to
    // the getter would give iterators into two different lists.
    const QSet<QString> removed(removedList.begin(), removedList.end());
    QStringList effective;
    for (const auto& app : getRuAppsAuto() + getRuAppsAdded()) {
        if (!app.isEmpty() && !removed.contains(app) && !effective.contains(app))
            effective.append(app);
    }
    return effective;
}

// These are the packages whose rules the last reconcileRuAppRules run wrote. The next run uses
// them to recognise its own rules.
QStringList RoutingRepository::getRuRuleApplied()
{
    return storedList(kRuRuleApplied);
}

// --- per-app rules ---------------------------------------------------------------------

QList<AppRouteRule> RoutingRepository::getRules()
{
    // Missing or empty text means no rules, but unreadable text throws. upsertRule and removeRule
    // therefore stop before saving and do not overwrite a list they could not read.
    const auto text = _preferences.getString(key(kRules));
    if (!text || text->isEmpty())
        return {};
    return decodeRules(*text);
}

QCoro::Task<void> RoutingRepository::saveRules(QList<AppRouteRule> rules)
{
    return _preferences.setString(key(kRules), encodeRules(rules));
}

// The rule is replaced by dropping and appending, so an updated rule moves to the end of the list.
// The returned list is the one that was saved.
QCoro::Task<QList<AppRouteRule>> RoutingRepository::upsertRule(AppRouteRule rule)
{
    auto rules = getRules();
    dropRulesOf(rules, rule.packageName);
    rules.append(rule);
    co_await saveRules(rules);
    co_return rules;
}

QCoro::Task<QList<AppRouteRule>> RoutingRepository::removeRule(QString packageName)
{
    auto rules = getRules();
    dropRulesOf(rules, packageName);
    co_await saveRules(rules);
    co_return rules;
}

QCoro::Task<QList<AppRouteRule>> RoutingRepository::reconcileRuAppRules(QString target, QSet<QString> serverIds,
                                                                        QHash<QString, qint64> uidFor)
{
    // Browsers and home LAN clients get no automatic rule. If one has a rule from an earlier run,
    // the loop over the applied packages removes it, since it is not eligible.
    QStringList eligible;
    for (const auto& app : getEffectiveRuApps()) {
        if (!isBrowser(app) && !isHomeLanClient(app))
            eligible.append(app);
    }
    const auto appliedList = getRuRuleApplied();
    const QSet<QString> applied(appliedList.begin(), appliedList.end());
    auto rules = getRules();

    // Only packages recorded as applied lose their rule here, so a rule for an app that this
    // method never handled stays. With A and B applied, B and C eligible and a direct target, A's
    // rule goes, B and C get direct rules, and the record becomes B, C.
    for (const auto& app : applied) {
        if (!eligible.contains(app))
            dropRulesOf(rules, app);
    }
    QStringList nowApplied;
    for (const auto& app : eligible) {
        // An app without a known uid gets 0.
        AppRouteRule rule{app, uidFor.value(app, 0), RouteTarget::direct, std::nullopt};
        if (target == QLatin1String("__direct__")) {
            rule.target = RouteTarget::direct;
        } else if (serverIds.contains(target)) {
            rule.target = RouteTarget::server;
            rule.serverId = target;
        } else {
            // The target is neither direct nor a listed server, for example the id of a deleted
            // one. A rule from an earlier run is withdrawn, other rules stay, and the app is not
            // recorded as applied.
            if (applied.contains(app))
                dropRulesOf(rules, app);
            continue;
        }
        // Replaces whatever rule the app has, including one that did not come from this method, so
        // the package ends with a single rule.
        dropRulesOf(rules, app);
        rules.append(rule);
        nowApplied.append(app);
    }
    auto saved = saveRules(rules);
    // The record has to match the rules saved beside it, because the next run decides by it which
    // rules it may remove. Both writes are issued before either is awaited.
    auto marked = _preferences.setStringList(key(kRuRuleApplied), nowApplied);
    co_await std::move(saved);
    co_await std::move(marked);
    co_return rules;
}

// --- split tunnelling ---------------------------------------------------------------------

SplitTunnelConfig RoutingRepository::getSplitTunnel()
{
    // Nothing stored gives a default configuration, while text that is not a readable object
    // throws, so a damaged setting is not mistaken for an unset one.
    const auto text = _preferences.getString(key(kSplitTunnel));
    if (!text || text->isEmpty())
        return {};
    const auto json = parseJson(*text);
    if (!json || !json->is_object())
        throw FormatError(QStringLiteral("stored split-tunnel configuration is not a JSON object"));
    try {
        return SplitTunnelConfig::fromJson(*json);
    } catch (const std::exception& e) {
        throw FormatError(QStringLiteral("stored split-tunnel configuration cannot be read: ") +
                          QString::fromUtf8(e.what()));
    }
}

// The configuration is saved as one text, so a caller that changes a single field has to pass the
// complete configuration.
QCoro::Task<void> RoutingRepository::setSplitTunnel(SplitTunnelConfig config)
{
    return _preferences.setString(key(kSplitTunnel), fromStd(config.toJson().dump()));
}

} // namespace orbvane
