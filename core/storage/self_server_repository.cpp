/*
 * Stores the settings of the user's own server: protocol parameters as secrets, the rest as plain
 * preferences. Loading parameters may first move a copy waiting in the preference store to the
 * keychain, and gives defaults when the text is missing or unreadable. Data about each server is
 * spread over separate lists keyed by server id, some of them "id=value" texts, and unmarkMyServer
 * clears a server out of them. Lists are changed by reading the whole, editing a copy and writing
 * it back.
 */
#include "core/storage/self_server_repository.h"

#include "core/models/json_conversion_error.h"
#include "core/storage/keychain.h"
#include "core/storage/preference_keys.h"
#include "core/storage/preference_store.h"
#include "core/util/json_text.h"
#include "core/util/log_categories.h"

#include <algorithm>

namespace orbvane {

using namespace prefkeys;

SelfServerRepository::SelfServerRepository(PreferenceStore& preferences, Keychain& keychain)
    : _preferences(preferences), _keychain(keychain), _secrets(preferences, keychain)
{
}

QCoro::Task<std::optional<QString>> SelfServerRepository::readSecret(QString name)
{
    // A record left in the preference store by an older version moves to the
    // keychain first, unless the keychain would forget it at exit.
    if (_keychain.keepsItemsAfterExit())
        co_await _secrets.moveToKeychain(name);
    // Also right when the move was skipped or failed, since this looks at the waiting store value
    // before the keychain.
    co_return co_await _secrets.read(name);
}

QCoro::Task<SelfServerParams> SelfServerRepository::load()
{
    // Outside the try block, so a keychain failure reaches the caller instead of being answered
    // with defaults as if nothing were stored.
    const auto text = co_await readSecret(kSelfServerParams.bareName());
    if (!text || text->isEmpty())
        co_return SelfServerParams{};
    const auto json = parseJson(*text);
    try {
        // Text that parseJson gives no value for leads to the defaults without a warning; JSON
        // that fromJson rejects leads to them with one. The stored text stays as it is either way.
        if (json)
            co_return SelfServerParams::fromJson(*json);
    } catch (const std::exception& e) {
        qCWarning(lcStorage, "own server: stored VLESS settings cannot be read (%s); using the defaults", e.what());
    }
    co_return SelfServerParams{};
}

QCoro::Task<void> SelfServerRepository::save(SelfServerParams params)
{
    co_await _secrets.write(kSelfServerParams.bareName(), fromStd(params.toJson().dump()));
}

QCoro::Task<SelfServerWgParams> SelfServerRepository::loadWg()
{
    const auto text = co_await readSecret(kSelfServerWgParams.bareName());
    if (!text || text->isEmpty())
        co_return SelfServerWgParams{};
    try {
        co_return SelfServerWgParams::decode(*text);
    } catch (const std::exception& e) {
        qCWarning(lcStorage, "own server: stored WireGuard settings cannot be read (%s); using the defaults", e.what());
    }
    co_return SelfServerWgParams{};
}

QCoro::Task<void> SelfServerRepository::saveWg(SelfServerWgParams params)
{
    co_await _secrets.write(kSelfServerWgParams.bareName(), params.encode());
}

// --- switches and texts -----------------------------------------------------------------

bool SelfServerRepository::wanted()
{
    return _preferences.value(kSelfServerWanted);
}

QCoro::Task<void> SelfServerRepository::setWanted(bool value)
{
    return _preferences.setValue(kSelfServerWanted, value);
}

bool SelfServerRepository::wgWanted()
{
    return _preferences.value(kSelfServerWgWanted);
}

QCoro::Task<void> SelfServerRepository::setWgWanted(bool value)
{
    return _preferences.setValue(kSelfServerWgWanted, value);
}

bool SelfServerRepository::autostart()
{
    return _preferences.value(kSelfServerAutostart);
}

QCoro::Task<void> SelfServerRepository::setAutostart(bool value)
{
    return _preferences.setValue(kSelfServerAutostart, value);
}

bool SelfServerRepository::wgAutostart()
{
    return _preferences.value(kSelfServerWgAutostart);
}

QCoro::Task<void> SelfServerRepository::setWgAutostart(bool value)
{
    return _preferences.setValue(kSelfServerWgAutostart, value);
}

QCoro::Task<void> SelfServerRepository::setTextOrRemove(const TextKey& key, std::optional<QString> value)
{
    // An empty text means none here.
    if (value && value->isEmpty())
        value.reset();
    return _preferences.setValue(key, std::move(value));
}

std::optional<QString> SelfServerRepository::externalHost()
{
    return _preferences.value(kSelfServerExternalHost);
}

QCoro::Task<void> SelfServerRepository::setExternalHost(std::optional<QString> host)
{
    return setTextOrRemove(kSelfServerExternalHost, std::move(host));
}

std::optional<QString> SelfServerRepository::localServerId()
{
    return _preferences.value(kSelfServerLocalServerId);
}

QCoro::Task<void> SelfServerRepository::setLocalServerId(std::optional<QString> id)
{
    return setTextOrRemove(kSelfServerLocalServerId, std::move(id));
}

std::optional<QString> SelfServerRepository::homeRouteServerId()
{
    return _preferences.value(kSelfServerHomeRoute);
}

QCoro::Task<void> SelfServerRepository::setHomeRouteServerId(std::optional<QString> id)
{
    return setTextOrRemove(kSelfServerHomeRoute, std::move(id));
}

QCoro::Task<void> SelfServerRepository::setActiveLan(std::optional<QString> subnet)
{
    return setTextOrRemove(kSelfServerActiveLan, std::move(subnet));
}

// --- own servers and their routes -----------------------------------------------------------

QStringList SelfServerRepository::internetRouteServerIds()
{
    return _preferences.value(kSelfServerInternetRouteIds);
}

QCoro::Task<void> SelfServerRepository::setInternetRouteEnabled(QString serverId, bool enabled)
{
    // Rebuilt without repeats, in stored order: {"a", "b", "a"} becomes {"a", "b", "c"} when c is
    // enabled and {"b"} when a is disabled.
    QStringList ids;
    for (const auto& id : internetRouteServerIds()) {
        if (!ids.contains(id))
            ids.append(id);
    }
    if (enabled && !ids.contains(serverId))
        ids.append(serverId);
    if (!enabled)
        ids.removeAll(serverId);
    co_await _preferences.setValue(kSelfServerInternetRouteIds, ids);
}

QStringList SelfServerRepository::myServerIds()
{
    return _preferences.value(kSelfServerMyServerIds);
}

QCoro::Task<void> SelfServerRepository::markMyServer(QString serverId)
{
    // No co_await may come between this read and the setValue call: a change made during the wait
    // would be overwritten with this older copy.
    auto ids = myServerIds();
    if (ids.contains(serverId))
        co_return;
    ids.append(serverId);
    co_await _preferences.setValue(kSelfServerMyServerIds, ids);
}

QCoro::Task<void> SelfServerRepository::unmarkMyServer(QString serverId)
{
    auto ids = myServerIds();
    // Takes out the first match, which is enough as markMyServer does not add an id twice.
    ids.removeOne(serverId);
    co_await _preferences.setValue(kSelfServerMyServerIds, ids);
    // The steps run one after another, and an exception from one skips those after it. Clearing
    // what is already gone does no harm, so the call can be repeated.
    co_await setLanSubnet(serverId, std::nullopt);
    co_await setLanProbe(serverId, std::nullopt);
    // The home route is a single id, not a list; without this check, forgetting one server would
    // clear the route of another.
    if (homeRouteServerId() == serverId)
        co_await setHomeRouteServerId(std::nullopt);
    co_await setInternetRouteEnabled(serverId, false);
}

// --- "id=value" lists ---------------------------------------------------------------------

ServerIdEntries SelfServerRepository::parseEntries(const QStringList& entries)
{
    // A later entry for the same id replaces the value but keeps the first position: {"s1=a",
    // "s2=b", "s1=c"} gives s1 with "c", then s2 with "b".
    ServerIdEntries parsed;
    for (const auto& entry : entries) {
        const auto cut = entry.indexOf(QLatin1Char('='));
        // Skips text without "=" (-1) and text with an empty id (0). As setEntry writes back what
        // was parsed, such an entry vanishes at the next change.
        if (cut <= 0)
            continue;
        // The value may hold further "=" signs: "s1=x=y" gives the id "s1" and the value "x=y".
        const auto id = entry.left(cut);
        const auto value = entry.mid(cut + 1);
        const auto existing = std::find_if(parsed.begin(), parsed.end(), [&](const auto& e) { return e.first == id; });
        if (existing != parsed.end())
            existing->second = value;
        else
            parsed.append({id, value});
    }
    return parsed;
}

QStringList SelfServerRepository::formatEntries(const ServerIdEntries& entries)
{
    // Reverses parseEntries as long as no id contains "=", which setEntry checks before storing.
    QStringList texts;
    for (const auto& [id, value] : entries)
        texts.append(id + QLatin1Char('=') + value);
    return texts;
}

ServerIdEntries SelfServerRepository::lanSubnets()
{
    return parseEntries(_preferences.value(kSelfServerLanSubnets));
}

ServerIdEntries SelfServerRepository::lanProbes()
{
    return parseEntries(_preferences.value(kSelfServerLanProbes));
}

QCoro::Task<void> SelfServerRepository::setEntry(ListKey key, QString serverId, std::optional<QString> value)
{
    // The id is the part before the first "=": one containing "=" could not
    // be read back as itself. Such an id never has an entry, so removing
    // its entry is harmless (and forgetting the server must not stop there).
    const bool storing = value && !value->isEmpty();
    // This is a coroutine, so the error reaches the caller when the task is awaited, not at the
    // call. An empty id is refused because parseEntries would skip its entry.
    if (storing && (serverId.isEmpty() || serverId.contains(QLatin1Char('='))))
        throw ArgumentError(QStringLiteral("server id \"%1\" cannot be stored in an \"id=value\" entry").arg(serverId));
    auto entries = parseEntries(_preferences.value(key));
    const auto existing =
        std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == serverId; });
    // An empty value removes the entry just as nullopt does: {"s1=a"} with "" for s1 becomes an
    // empty list. For an id without an entry there is nothing to erase, yet the list is still
    // written back.
    if (storing) {
        if (existing != entries.end())
            existing->second = *value;
        else
            entries.append({serverId, *value});
    } else if (existing != entries.end()) {
        entries.erase(existing);
    }
    co_await _preferences.setValue(key, formatEntries(entries));
}

QCoro::Task<void> SelfServerRepository::setLanSubnet(QString serverId, std::optional<QString> cidr)
{
    return setEntry(kSelfServerLanSubnets, std::move(serverId), std::move(cidr));
}

QCoro::Task<void> SelfServerRepository::setLanProbe(QString serverId, std::optional<QString> probe)
{
    return setEntry(kSelfServerLanProbes, std::move(serverId), std::move(probe));
}

} // namespace orbvane
