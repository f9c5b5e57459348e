/*
 * Keeps routing choices in the preference store and interprets them on reading. Server classes are
 * plain id lists; groups, liveness and per-network memory are JSON objects kept as text under one
 * key each, read whole with storedObject and written whole with storeObject. Liveness and network
 * entries carry a time in milliseconds from the clock: getters ignore entries that are too old,
 * and setters drop still older ones when they write. Nothing is cached here, so each getter reads
 * the store again. Damaged text reads as empty for these objects, but makes getSplitTunnel throw.
 */
#include "core/storage/routing_lists.h"

#include "core/routing/force_tunnel_defaults.h"
#include "core/storage/preference_keys.h"
#include "core/storage/preference_store.h"
#include "core/util/clock.h"
#include "core/util/format_error.h"
#include "core/util/json_text.h"

namespace orbvane {

using namespace prefkeys;
using Json = nlohmann::ordered_json;

namespace {

constexpr qint64 kDeadWindowMs = 1'800'000;        // a dead mark counts for 30 minutes
constexpr qint64 kLivenessKeepMs = 3'600'000;      // and is dropped after an hour
constexpr qint64 kNetworkMemoryMs = 2'592'000'000; // a network's server is remembered for 30 days
constexpr qint64 kNetworkKeepMs = 5'184'000'000;   // and dropped after 60

// A stored JSON object; anything else (absent, empty, not JSON, not an
// object) reads as an empty one, which the next write replaces.
Json storedObject(PreferenceStore& preferences, const PreferenceKey<QString>& key)
{
    const auto text = preferences.value(key);
    if (text.isEmpty())
        return Json::object();
    auto json = parseJson(text);
    if (!json || !json->is_object())
        return Json::object();
    // The explicit move is needed: *json is no plain local name, so returning it would copy the
    // whole tree.
    return std::move(*json);
}

QCoro::Task<void> storeObject(PreferenceStore& preferences, const PreferenceKey<QString>& key, const Json& object)
{
    // dump() runs before the call returns, so object need not outlive it. ordered_json writes
    // members in insertion order, which keeps the stored order across rewrites.
    return preferences.setValue(key, fromStd(object.dump()));
}

// "at" of a liveness or network entry; 0 when missing or not a number.
qint64 stampOf(const Json& entry)
{
    const auto it = entry.find("at");
    // A 0 stands for a very old entry: the age checks then see the whole clock reading as its age.
    if (it == entry.end() || !it->is_number())
        return 0;
    return it->get<qint64>();
}

} // namespace

RoutingLists::RoutingLists(PreferenceStore& preferences, Clock& clock) : _preferences(preferences), _clock(clock) {}

// --- server-id sets ---------------------------------------------------------------

QStringList RoutingLists::idSet(const ListKey& key)
{
    auto ids = _preferences.value(key);
    // The first of several equal ids stays, so the order holds. This cleans only the returned
    // copy; the next add or remove stores the cleaned list.
    ids.removeDuplicates();
    return ids;
}

QCoro::Task<void> RoutingLists::changeIdSet(const ListKey& key, const QString& id, bool present)
{
    // Adding an id already there keeps its position; a new one goes to the end.
    auto ids = idSet(key);
    if (present && !ids.contains(id))
        ids.append(id);
    if (!present)
        ids.removeAll(id);
    return _preferences.setValue(key, ids);
}

// Generates the getter, add and remove for one list. Only the key differs, so the set rules live
// in idSet and changeIdSet alone.
#define ORBVANE_ID_SET(Name, Key)                                                                                      \
    QStringList RoutingLists::get##Name##ServerIds()                                                                   \
    {                                                                                                                  \
        return idSet(Key);                                                                                             \
    }                                                                                                                  \
    QCoro::Task<void> RoutingLists::add##Name##ServerId(QString id)                                                    \
    {                                                                                                                  \
        return changeIdSet(Key, id, true);                                                                             \
    }                                                                                                                  \
    QCoro::Task<void> RoutingLists::remove##Name##ServerId(QString id)                                                 \
    {                                                                                                                  \
        return changeIdSet(Key, id, false);                                                                            \
    }

ORBVANE_ID_SET(Managed, kManagedServers)
ORBVANE_ID_SET(Ru, kRuServers)
ORBVANE_ID_SET(NonForeign, kNonForeignServers)
ORBVANE_ID_SET(Proxy, kProxyServers)
ORBVANE_ID_SET(Whitelist, kWhitelistServers)
#undef ORBVANE_ID_SET

// --- groups ------------------------------------------------------------------------

QMap<QString, QString> RoutingLists::getServerGroups()
{
    QMap<QString, QString> groups;
    const auto object = storedObject(_preferences, kServerGroups);
    // QMap sorts by key, so the result is in id order and not in stored order.
    for (auto it = object.begin(); it != object.end(); ++it)
        groups.insert(fromStd(it.key()), jsonToText(it.value()));
    return groups;
}

QCoro::Task<void> RoutingLists::setServerGroup(QString serverId, QString name)
{
    auto groups = storedObject(_preferences, kServerGroups);
    const auto id = toStd(serverId);
    const auto trimmed = name.trimmed();
    const auto current = groups.find(id);
    if (!trimmed.isEmpty()) {
        // Unchanged names write nothing: " Home " is trimmed to "Home", and if that is stored
        // already the store is left alone.
        if (current != groups.end() && jsonToText(*current) == trimmed)
            co_return;
        // Adding a member can move the others in ordered_json, which invalidates current; it must
        // not be used past this point.
        groups[id] = toStd(trimmed);
    } else {
        if (current == groups.end())
            co_return;
        groups.erase(current);
    }
    co_await storeObject(_preferences, kServerGroups, groups);
}

// --- liveness ------------------------------------------------------------------------

QStringList RoutingLists::getDeadServerIds()
{
    const auto now = _clock.nowMs();
    QStringList dead;
    const auto liveness = storedObject(_preferences, kLiveness);
    for (auto it = liveness.begin(); it != liveness.end(); ++it) {
        const auto& entry = it.value();
        if (!entry.is_object())
            continue;
        const auto mark = entry.find("dead");
        // The type test comes first because get<bool> throws on other types. The limit is
        // inclusive: an age of 1,800,000 ms still counts as dead, 1,800,001 does not. Old marks
        // are only skipped here; setServerDead removes them.
        if (mark != entry.end() && mark->is_boolean() && mark->get<bool>() && now - stampOf(entry) <= kDeadWindowMs)
            dead.append(fromStd(it.key()));
    }
    return dead;
}

QCoro::Task<void> RoutingLists::setServerDead(QString serverId, bool dead)
{
    if (serverId.isEmpty())
        co_return;
    const auto now = _clock.nowMs();
    const auto stored = storedObject(_preferences, kLiveness);
    // Rebuilt rather than edited, so expired and non-object entries fall away. With now at
    // 10,000,000, entries stamped 6,400,000 or later stay. An hour exceeds the 30 minutes
    // getDeadServerIds looks at, so no mark is dropped while it still counts.
    auto kept = Json::object();
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (it.value().is_object() && stampOf(it.value()) >= now - kLivenessKeepMs)
            kept[it.key()] = it.value();
    }
    // Clearing a mark stores dead as false with a fresh time instead of erasing the entry. A
    // server still present in kept holds its place in the order.
    kept[toStd(serverId)] = Json{{"dead", dead}, {"at", now}};
    co_await storeObject(_preferences, kLiveness, kept);
}

// --- per-network memory -----------------------------------------------------------------

std::optional<QString> RoutingLists::getNetworkTransport(const QString& networkKey)
{
    if (networkKey.isEmpty())
        return std::nullopt;
    const auto memory = storedObject(_preferences, kNetTransport);
    const auto entry = memory.find(toStd(networkKey));
    if (entry == memory.end() || !entry->is_object())
        return std::nullopt;
    // Past 30 days the entry is ignored but stays stored; setNetworkTransport drops it once it is
    // older than 60.
    if (_clock.nowMs() - stampOf(*entry) > kNetworkMemoryMs)
        return std::nullopt;
    const auto id = entry->find("id");
    if (id == entry->end() || !id->is_string() || id->get<std::string>().empty())
        return std::nullopt;
    return fromStd(id->get<std::string>());
}

QCoro::Task<void> RoutingLists::setNetworkTransport(QString networkKey, QString serverId)
{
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
        // This return comes before storeObject, so the pruning above is not written either.
        if (id != current->end() && id->is_string() && fromStd(id->get<std::string>()) == serverId)
            co_return;
    }
    kept[name] = Json{{"id", toStd(serverId)}, {"at", now}};
    co_await storeObject(_preferences, kNetTransport, kept);
}

// --- default server, switches -----------------------------------------------------------

std::optional<QString> RoutingLists::getDefaultServerId()
{
    auto id = _preferences.value(kDefaultServer);
    if (id == QLatin1String("__auto__"))
        return QStringLiteral("__auto_foreign__");
    return id;
}

QCoro::Task<void> RoutingLists::setDefaultServerId(std::optional<QString> id)
{
    return _preferences.setValue(kDefaultServer, std::move(id));
}

std::optional<QString> RoutingLists::getLastAutoResolvedId()
{
    return _preferences.value(kLastAutoResolvedId);
}

QCoro::Task<void> RoutingLists::setLastAutoResolvedId(std::optional<QString> id)
{
    // An empty id is stored the same way as no id at all.
    if (id && id->isEmpty())
        id.reset();
    return _preferences.setValue(kLastAutoResolvedId, std::move(id));
}

bool RoutingLists::getKillSwitch()
{
    return _preferences.value(kKillSwitch);
}

QCoro::Task<void> RoutingLists::setKillSwitch(bool value)
{
    return _preferences.setValue(kKillSwitch, value);
}

AdBlockMode RoutingLists::getAdBlockMode()
{
    return adBlockModeFromName(_preferences.value(kAdBlock));
}

QCoro::Task<void> RoutingLists::setAdBlockMode(AdBlockMode mode)
{
    return _preferences.setValue(kAdBlock, adBlockModeName(mode));
}

// --- forced tunnel ---------------------------------------------------------------------

QStringList RoutingLists::getForceTunnel()
{
    const auto stored = _preferences.value(kForceTunnel);
    return stored.isEmpty() ? builtinForceTunnelList() : stored;
}

QCoro::Task<void> RoutingLists::setForceTunnelServer(QStringList entries)
{
    // Order and duplicates are kept; {" a ", " "} becomes {"a"}. If every entry is blank an empty
    // list is stored, and getForceTunnel then answers with the built-in one.
    QStringList cleaned;
    for (const auto& entry : entries) {
        const auto trimmed = entry.trimmed();
        if (!trimmed.isEmpty())
            cleaned.append(trimmed);
    }
    return _preferences.setValue(kForceTunnel, cleaned);
}

// --- split tunnelling ---------------------------------------------------------------------

SplitTunnelConfig RoutingLists::getSplitTunnel()
{
    const auto text = _preferences.value(kSplitTunnel);
    if (text.isEmpty())
        return {};
    const auto json = parseJson(text);
    // Unlike storedObject this does not fall back to an empty value, so damaged text is told apart
    // from an absent configuration, which gives the default above.
    if (!json || !json->is_object())
        throw FormatError(QStringLiteral("stored split-tunnel configuration is not a JSON object"));
    // Wraps whatever standard exception fromJson raises, so callers meet one type for unreadable
    // text.
    try {
        return SplitTunnelConfig::fromJson(*json);
    } catch (const std::exception& e) {
        throw FormatError(QStringLiteral("stored split-tunnel configuration cannot be read: ") +
                          QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> RoutingLists::setSplitTunnel(SplitTunnelConfig config)
{
    return _preferences.setValue(kSplitTunnel, fromStd(config.toJson().dump()));
}

} // namespace orbvane
