// Construction, scoping, secrets and account slots of RoutingRepository.
#include "core/storage/routing_repository.h"

#include "core/storage/keychain.h"
#include "core/storage/preference_keys.h"
#include "core/storage/preference_store.h"
#include "core/util/async_gate.h"
#include "core/util/log_categories.h"

#include <QSet>
#include <QUuid>

#include <algorithm>
#include <vector>

#include <exception>

namespace orbvane {

using namespace prefkeys;

namespace {

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

const QString& scopeMarker()
{
    static const QString marker = key(kScopeMarker);
    return marker;
}

// Keys whose values belong in the keychain, in any scoped form.
const QStringList& secretKeys()
{
    static const QStringList keys{key(kAccessToken), key(kRefreshToken), key(kAccountPassword), key(kSelfServerParams),
                                  key(kSelfServerWgParams)};
    return keys;
}

// Secrets kept per slot, removed with the slot.
const QStringList& slotSecretKeys()
{
    static const QStringList keys{key(kAccessToken), key(kRefreshToken), key(kAccountPassword)};
    return keys;
}

bool isSecretKey(const QString& name)
{
    const auto cut = name.indexOf(scopeMarker());
    return secretKeys().contains(cut < 0 ? name : name.left(cut));
}

QString newClientId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString normalisedEmail(const QString& email)
{
    return email.trimmed().toLower();
}

// Moves every secret found in the store to the keychain, then opens the
// gate. Holds no pointer to the repository, which may be gone by then.
QCoro::Task<void> moveSecrets(PreferenceStore& preferences, SecretValues secrets, std::shared_ptr<AsyncGate> done)
{
    QStringList found;
    for (const auto& name : preferences.keys()) {
        if (isSecretKey(name))
            found.append(name);
    }
    for (const auto& name : found) {
        // One secret that cannot move must neither stop the others nor keep
        // the setters waiting.
        try {
            co_await secrets.moveToKeychain(name);
        } catch (const std::exception& e) {
            qCWarning(lcStorage, "secrets: moving \"%s\" failed: %s", qPrintable(name), e.what());
        }
    }
    done->open();
}

} // namespace

RoutingRepository::RoutingRepository(PreferenceStore& preferences, Keychain& keychain, Clock& clock)
    : _preferences(preferences), _keychain(keychain), _clock(clock), _secrets(preferences, keychain),
      _secretsMoved(std::make_shared<AsyncGate>())
{
    startSecretMove();
}

RoutingRepository::~RoutingRepository() = default;

void RoutingRepository::startSecretMove()
{
    // A keychain that forgets its items at exit would lose the secrets:
    // they then stay in the preference store, where readers still find them.
    if (!_keychain.keepsItemsAfterExit()) {
        _secretsMoved->open();
        return;
    }
    // Runs on its own; setters of secrets wait for it so an old value can
    // never land after a new one.
    moveSecrets(_preferences, _secrets, _secretsMoved);
}

QCoro::Task<void> RoutingRepository::secretsMoved()
{
    auto gate = _secretsMoved;
    co_await gate->wait();
}

QCoro::Task<std::optional<QString>> RoutingRepository::readSecret(const QString& key)
{
    return _secrets.read(accountScopedKey(key));
}

QCoro::Task<void> RoutingRepository::writeSecret(QString key, std::optional<QString> value)
{
    const auto name = accountScopedKey(key);
    auto gate = _secretsMoved;
    co_await gate->wait();
    co_await _secrets.write(name, std::move(value));
}

// --- small typed helpers ------------------------------------------------------

bool RoutingRepository::boolOr(const QString& key, bool fallback) const
{
    return _preferences.getBool(key).value_or(fallback);
}

QString RoutingRepository::textOr(const QString& key, const QString& fallback) const
{
    return _preferences.getString(key).value_or(fallback);
}

QCoro::Task<void> RoutingRepository::setTextOrRemove(const QString& key, const std::optional<QString>& value)
{
    if (value)
        return _preferences.setString(key, *value);
    return _preferences.remove(key);
}

// --- scoping -----------------------------------------------------------------

QString RoutingRepository::scopedKeyFor(const QString& key, const QString& clientId)
{
    ensureAccounts();
    if (clientId == legacyClientId())
        return key;
    return key + scopeMarker() + clientId;
}

QString RoutingRepository::accountScopedKey(const QString& key)
{
    return scopedKeyFor(key, getOrCreateClientId());
}

bool RoutingRepository::isLegacySlot(const QString& clientId)
{
    return clientId == legacyClientId();
}

// --- account slots -------------------------------------------------------------

QString RoutingRepository::legacyClientId()
{
    const auto legacy = textOr(key(kLegacyClientId), {});
    if (!legacy.isEmpty())
        return legacy;
    auto provisioned = textOr(key(kProvisioningClientId), {});
    if (provisioned.isEmpty()) {
        provisioned = newClientId();
        _preferences.setString(key(kProvisioningClientId), provisioned);
    }
    // Not awaited: the in-memory copy already holds the value.
    _preferences.setString(key(kLegacyClientId), provisioned);
    return provisioned;
}

void RoutingRepository::ensureAccounts()
{
    if (_accountsEnsured)
        return;
    _accountsEnsured = true;
    if (!textOr(key(kAccountsList), {}).isEmpty())
        return;
    const AccountSlot legacy{legacyClientId(), textOr(key(kAccountEmail), {}), {}};
    // Not awaited: the in-memory copy already holds the values.
    saveSlots({legacy});
    _preferences.setString(key(kAccountsActive), legacy.clientId);
}

QCoro::Task<void> RoutingRepository::saveSlots(const QList<AccountSlot>& slotList)
{
    return _preferences.setString(key(kAccountsList), AccountSlot::encodeList(slotList));
}

QList<AccountSlot> RoutingRepository::listAccountSlots()
{
    ensureAccounts();
    return AccountSlot::decodeList(_preferences.getString(key(kAccountsList)));
}

int RoutingRepository::accountCount()
{
    return int(listAccountSlots().size());
}

QString RoutingRepository::activeClientId()
{
    if (auto active = _preferences.getString(key(kAccountsActive)))
        return *active;
    return legacyClientId();
}

QCoro::Task<void> RoutingRepository::setActiveClientId(const QString& clientId)
{
    return _preferences.setString(key(kAccountsActive), clientId);
}

QString RoutingRepository::getOrCreateClientId()
{
    ensureAccounts();
    return activeClientId();
}

QCoro::Task<QString> RoutingRepository::addAccountSlot()
{
    ensureAccounts();
    const auto id = newClientId();
    auto slotList = listAccountSlots();
    slotList.append(AccountSlot{id, {}, {}});
    auto saved = saveSlots(slotList);
    auto activated = setActiveClientId(id);
    co_await std::move(saved);
    co_await std::move(activated);
    co_return id;
}

QCoro::Task<void> RoutingRepository::switchActiveSlot(QString clientId)
{
    const auto slotList = listAccountSlots();
    const bool listed =
        std::any_of(slotList.begin(), slotList.end(), [&](const auto& s) { return s.clientId == clientId; });
    if (listed)
        co_await setActiveClientId(clientId);
}

QCoro::Task<void> RoutingRepository::removeAccountSlot(QString clientId)
{
    ensureAccounts();
    if (clientId == legacyClientId())
        co_return;
    auto remaining = listAccountSlots();
    remaining.removeIf([&](const AccountSlot& s) { return s.clientId == clientId; });
    if (remaining.isEmpty())
        co_return;
    co_await saveSlots(remaining);
    if (activeClientId() == clientId)
        co_await setActiveClientId(remaining.first().clientId);
    // A keychain that refuses to drop the slot's items must not leave the
    // tunnel owned by a slot that no longer exists: the owner goes first,
    // the keychain failure is reported after.
    std::exception_ptr keysError;
    try {
        co_await removeSlotKeys(clientId);
    } catch (const KeychainError&) {
        keysError = std::current_exception();
    }
    if (_preferences.getString(key(kVpnOwner)) == clientId)
        co_await _preferences.remove(key(kVpnOwner));
    if (keysError)
        std::rethrow_exception(keysError);
}

QCoro::Task<void> RoutingRepository::removeSlotKeys(QString clientId)
{
    const auto suffix = scopeMarker() + clientId;
    std::vector<QCoro::Task<void>> removals;
    for (const auto& name : _preferences.keys()) {
        if (name.endsWith(suffix))
            removals.push_back(_preferences.remove(name));
    }
    for (auto& removal : removals)
        co_await std::move(removal);

    // Every item is tried; the first failure is reported after the rest.
    auto gate = _secretsMoved;
    co_await gate->wait();
    std::exception_ptr firstError;
    for (const auto& secret : slotSecretKeys()) {
        try {
            co_await _keychain.remove(secret + suffix);
        } catch (const KeychainError&) {
            if (!firstError)
                firstError = std::current_exception();
        }
    }
    if (firstError)
        std::rethrow_exception(firstError);
}

QCoro::Task<std::optional<QString>> RoutingRepository::switchToExistingAccountSlot(QString email)
{
    ensureAccounts();
    const auto wanted = normalisedEmail(email);
    if (wanted.isEmpty())
        co_return std::nullopt;
    const auto current = getOrCreateClientId();
    const auto slotList = listAccountSlots();
    const auto found = std::find_if(slotList.begin(), slotList.end(), [&](const AccountSlot& s) {
        return s.clientId != current && normalisedEmail(s.email) == wanted;
    });
    if (found == slotList.end())
        co_return std::nullopt;
    const auto target = found->clientId;
    if (!isLegacySlot(current) && rootOf(current).isEmpty())
        co_await removeAccountSlot(current);
    co_await switchActiveSlot(target);
    co_return target;
}

QCoro::Task<void> RoutingRepository::updateSlotMeta(QString clientId, QString accountEmail)
{
    auto slotList = listAccountSlots();
    const auto wanted = normalisedEmail(accountEmail);
    if (!wanted.isEmpty()) {
        const bool heldElsewhere = std::any_of(slotList.begin(), slotList.end(), [&](const AccountSlot& s) {
            return s.clientId != clientId && normalisedEmail(s.email) == wanted;
        });
        if (heldElsewhere)
            co_return;
    }
    for (auto& slot : slotList) {
        if (slot.clientId == clientId)
            slot = slot.copyWith(accountEmail);
    }
    co_await saveSlots(slotList);
}

QString RoutingRepository::rootOf(const QString& clientId)
{
    return fsRoot(clientId);
}

QCoro::Task<bool> RoutingRepository::dedupeSlots()
{
    ensureAccounts();
    const auto slotList = listAccountSlots();
    QStringList order;
    QHash<QString, QList<AccountSlot>> groups;
    for (const auto& slot : slotList) {
        const auto email = normalisedEmail(slot.email);
        if (email.isEmpty())
            continue;
        if (!groups.contains(email))
            order.append(email);
        groups[email].append(slot);
    }

    bool removed = false;
    for (const auto& email : order) {
        const auto group = groups.value(email);
        if (group.size() < 2)
            continue;
        QList<AccountSlot> rooted;
        QSet<QString> roots;
        for (const auto& slot : group) {
            const auto root = rootOf(slot.clientId);
            if (!root.isEmpty()) {
                rooted.append(slot);
                roots.insert(root);
            }
        }
        if (roots.size() >= 2)
            continue;

        QString survivor;
        if (!rooted.isEmpty()) {
            survivor = rooted.first().clientId;
        } else {
            const auto legacy = std::find_if(group.begin(), group.end(),
                                             [&](const AccountSlot& s) { return isLegacySlot(s.clientId); });
            survivor = legacy != group.end() ? legacy->clientId : group.first().clientId;
        }
        for (const auto& slot : group) {
            if (slot.clientId == survivor || !rootOf(slot.clientId).isEmpty())
                continue;
            co_await removeAccountSlot(slot.clientId);
            removed = true;
        }
        const auto active = activeClientId();
        const bool activeInGroup =
            std::any_of(group.begin(), group.end(), [&](const AccountSlot& s) { return s.clientId == active; });
        if (active != survivor && activeInGroup)
            co_await setActiveClientId(survivor);
    }
    co_return removed;
}

// --- per-slot values -------------------------------------------------------------

std::optional<QString> RoutingRepository::getAccountEmail()
{
    return _preferences.getString(accountScopedKey(key(kAccountEmail)));
}

QCoro::Task<void> RoutingRepository::setAccountEmail(std::optional<QString> email)
{
    auto stored = setTextOrRemove(accountScopedKey(key(kAccountEmail)), email);
    auto listed = updateSlotMeta(getOrCreateClientId(), email.value_or(QString()));
    co_await std::move(stored);
    co_await std::move(listed);
}

QCoro::Task<std::optional<QString>> RoutingRepository::getAccessToken()
{
    return readSecret(key(kAccessToken));
}

QCoro::Task<std::optional<QString>> RoutingRepository::getRefreshToken()
{
    return readSecret(key(kRefreshToken));
}

QCoro::Task<void> RoutingRepository::setTokens(std::optional<QString> accessToken, std::optional<QString> refreshToken)
{
    co_await writeSecret(key(kAccessToken), std::move(accessToken));
    co_await writeSecret(key(kRefreshToken), std::move(refreshToken));
}

QCoro::Task<std::optional<QString>> RoutingRepository::getAccountPassword()
{
    return readSecret(key(kAccountPassword));
}

QCoro::Task<void> RoutingRepository::setAccountPassword(std::optional<QString> password)
{
    return writeSecret(key(kAccountPassword), std::move(password));
}

std::optional<qint64> RoutingRepository::getDeviceId()
{
    return _preferences.getInt(accountScopedKey(key(kDeviceId)));
}

QCoro::Task<void> RoutingRepository::setDeviceId(std::optional<qint64> id)
{
    const auto name = accountScopedKey(key(kDeviceId));
    if (id)
        return _preferences.setInt(name, *id);
    return _preferences.remove(name);
}

std::optional<QString> RoutingRepository::getVpnOwnerSlot()
{
    auto owner = _preferences.getString(key(kVpnOwner));
    if (owner && owner->isEmpty())
        return std::nullopt;
    return owner;
}

QCoro::Task<void> RoutingRepository::setVpnOwnerSlot(std::optional<QString> clientId)
{
    if (clientId && clientId->isEmpty())
        clientId.reset();
    return setTextOrRemove(key(kVpnOwner), clientId);
}

bool RoutingRepository::getRemoteAccessAutoStart()
{
    return getRemoteAccessAutoStartForSlot(getOrCreateClientId());
}

bool RoutingRepository::getRemoteAccessAutoStartForSlot(const QString& clientId)
{
    return boolOr(scopedKeyFor(key(kRemoteAccessAutostart), clientId), false);
}

QCoro::Task<void> RoutingRepository::setRemoteAccessAutoStart(bool value)
{
    return _preferences.setBool(accountScopedKey(key(kRemoteAccessAutostart)), value);
}

QCoro::Task<void> RoutingRepository::setRemoteAccessAutoStartForSlot(QString clientId)
{
    return _preferences.setBool(scopedKeyFor(key(kRemoteAccessAutostart), clientId), false);
}

bool RoutingRepository::getAutoConnectOnLaunch()
{
    return boolOr(accountScopedKey(key(kAutoConnectOnLaunch)), false);
}

QCoro::Task<void> RoutingRepository::setAutoConnectOnLaunch()
{
    return _preferences.setBool(accountScopedKey(key(kAutoConnectOnLaunch)), false);
}

QCoro::Task<QStringList> RoutingRepository::enableAutoConnectOnLaunchExclusive()
{
    const auto active = getOrCreateClientId();
    QStringList switchedOff;
    std::vector<QCoro::Task<void>> writes;
    for (const auto& slot : listAccountSlots()) {
        if (slot.clientId == active)
            continue;
        const auto name = scopedKeyFor(key(kAutoConnectOnLaunch), slot.clientId);
        if (!boolOr(name, false))
            continue;
        writes.push_back(_preferences.setBool(name, false));
        const auto email = slot.email.trimmed();
        switchedOff.append(email.isEmpty() ? slot.clientId : email);
    }
    writes.push_back(_preferences.setBool(scopedKeyFor(key(kAutoConnectOnLaunch), active), true));
    for (auto& write : writes)
        co_await std::move(write);
    co_return switchedOff;
}

int RoutingRepository::defaultPortForSlot(const QString& clientId)
{
    const auto slotList = listAccountSlots();
    for (int i = 0; i < slotList.size(); ++i) {
        if (slotList[i].clientId == clientId)
            return 8080 + i;
    }
    return 8080;
}

// --- file-server values ------------------------------------------------------------

QString RoutingRepository::fsRoot(const QString& clientId)
{
    return textOr(scopedKeyFor(key(kFsRoot), clientId), {});
}

bool RoutingRepository::fsRunning(const QString& clientId)
{
    return boolOr(scopedKeyFor(key(kFsRunning), clientId), false);
}

bool RoutingRepository::fsRemoteEnabled(const QString& clientId)
{
    return boolOr(scopedKeyFor(key(kFsRemoteEnabled), clientId), false);
}

bool RoutingRepository::fsSyncDevices(const QString& clientId)
{
    return boolOr(scopedKeyFor(key(kFsSyncDevices), clientId), true);
}

} // namespace orbvane
