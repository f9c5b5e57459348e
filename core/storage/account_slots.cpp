/*
 * Keeps the list of account slots, the active slot's id and each slot's settings in the preference
 * store, and the slots' secrets in the keychain when it keeps them after exit. Values are stored
 * under names scoped by client id, except those of the first, legacy slot, which stay unscoped.
 * Scoping a key, listing the slots or asking for the active one first runs ensureAccounts, which
 * creates or repairs the list once per object. At construction a detached task starts moving
 * stored secrets to the keychain; it shares a gate with this object that holds back secret writes
 * and keychain removals until it ends.
 */
#include "core/storage/account_slots.h"

#include "core/diagnostics/error_reporter.h"
#include "core/storage/keychain.h"
#include "core/util/async_gate.h"
#include "core/util/log_categories.h"

#include <QSet>
#include <QUuid>

#include <algorithm>
#include <exception>
#include <vector>

namespace orbvane {

using namespace prefkeys;

namespace {

bool isSecretKey(const QString& storedName)
{
    // The slot's scope is stripped first, so a secret is recognised under a suffixed name as well
    // as under the first slot's plain one.
    const auto name = unscopedName(storedName);
    return std::any_of(std::begin(kSecrets), std::end(kSecrets),
                       [&](const SecretKey& secret) { return name == QLatin1String(secret.name); });
}

QString newClientId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The form in which e-mails are compared: case and outer spaces do not count. An empty result
// means no e-mail, and callers test for it so that two slots without one are not taken for the
// same account.
QString normalisedEmail(const QString& email)
{
    return email.trimmed().toLower();
}

// Moves every secret found in the store to the keychain, then opens the
// gate. Holds no pointer to the slots, which may be gone by then.
QCoro::Task<void> moveSecrets(PreferenceStore& preferences, SecretValues secrets, std::shared_ptr<AsyncGate> done)
{
    // The names are gathered first, so that the store's keys are not being walked while the moves
    // below suspend and change it.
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
    // Reached after failed moves too, since the handler above keeps the loop going; a gate left
    // shut would suspend every later secret write for good.
    done->open();
}

} // namespace

AccountSlots::AccountSlots(PreferenceStore& preferences, Keychain& keychain)
    : _preferences(preferences), _keychain(keychain), _secrets(preferences, keychain),
      _secretsMoved(std::make_shared<AsyncGate>())
{
    // Comes after all members are set up: a QCoro task runs at once up to its first suspension, so
    // the move may already use them during this call.
    startSecretMove();
}

AccountSlots::~AccountSlots() = default;

// --- secrets ---------------------------------------------------------------------

void AccountSlots::startSecretMove()
{
    // A keychain that forgets its items at exit would lose the secrets:
    // they then stay in the preference store, where readers still find them.
    if (!_keychain.keepsItemsAfterExit()) {
        // Nothing will be moved, but writeSecret and removeSlotKeys still wait on the gate.
        _secretsMoved->open();
        return;
    }
    // Runs on its own; setters of secrets wait for it so an old value can
    // never land after a new one.
    ErrorReporter::runDetached(moveSecrets(_preferences, _secrets, _secretsMoved));
}

QCoro::Task<void> AccountSlots::secretsMoved()
{
    // The local copy keeps the gate alive while waiting, even if this object is destroyed
    // meanwhile.
    auto gate = _secretsMoved;
    co_await gate->wait();
}

QCoro::Task<std::optional<QString>> AccountSlots::readSecret(const SecretKey& key)
{
    // Reads do not wait for the gate, unlike writes.
    return _secrets.read(accountScopedKey(key.bareName()));
}

QCoro::Task<void> AccountSlots::writeSecret(SecretKey key, std::optional<QString> value)
{
    // The name is fixed before the wait, so a slot switch in the meantime cannot send the value to
    // another account.
    const auto name = accountScopedKey(key.bareName());
    auto gate = _secretsMoved;
    co_await gate->wait();
    co_await _secrets.write(name, std::move(value));
}

QCoro::Task<std::optional<QString>> AccountSlots::getAccessToken()
{
    return readSecret(kAccessToken);
}

QCoro::Task<std::optional<QString>> AccountSlots::getRefreshToken()
{
    return readSecret(kRefreshToken);
}

QCoro::Task<void> AccountSlots::setTokens(std::optional<QString> accessToken, std::optional<QString> refreshToken)
{
    co_await writeSecret(kAccessToken, std::move(accessToken));
    co_await writeSecret(kRefreshToken, std::move(refreshToken));
}

QCoro::Task<std::optional<QString>> AccountSlots::getAccountPassword()
{
    return readSecret(kAccountPassword);
}

QCoro::Task<void> AccountSlots::setAccountPassword(std::optional<QString> password)
{
    return writeSecret(kAccountPassword, std::move(password));
}

// --- scoping -----------------------------------------------------------------

QString AccountSlots::scopedKeyFor(const QString& key, const QString& clientId)
{
    ensureAccounts();
    // The legacy id goes along because that slot's names must come out unscoped.
    return scopedKey(key, clientId, legacyClientId());
}

QString AccountSlots::accountScopedKey(const QString& key)
{
    return scopedKeyFor(key, getOrCreateClientId());
}

bool AccountSlots::isLegacySlot(const QString& clientId)
{
    return clientId == legacyClientId();
}

// --- the slot list -------------------------------------------------------------

QString AccountSlots::legacyClientId()
{
    // The id is settled in three steps: the stored legacy id, else the provisioning id, else a new
    // one stored under both keys. From then on the first step answers, so the id stays the same.
    const auto legacy = _preferences.value(kLegacyClientId);
    if (!legacy.isEmpty())
        return legacy;
    auto provisioned = _preferences.value(kProvisioningClientId);
    if (provisioned.isEmpty()) {
        provisioned = newClientId();
        ErrorReporter::runDetached(_preferences.setValue(kProvisioningClientId, provisioned));
    }
    // Not awaited: the in-memory copy already holds the value.
    ErrorReporter::runDetached(_preferences.setValue(kLegacyClientId, provisioned));
    return provisioned;
}

void AccountSlots::ensureAccounts()
{
    if (_accountsEnsured)
        return;
    // Set before the work: anything below that scopes a key through scopedKeyFor comes back here
    // and must return at once instead of recursing.
    _accountsEnsured = true;
    // Tells an existing list that names no slot, which is worth a warning, from a store that has
    // no list yet.
    const bool stored = !_preferences.value(kAccountsList).isEmpty();
    const auto slotList = AccountSlot::decodeList(_preferences.value(kAccountsList));
    if (slotList.isEmpty()) {
        // An older version could stop between its two writes, and a file
        // edited by hand may hold anything: a list that names no slot
        // starts again from the first slot, whose settings are unscoped.
        if (stored)
            qCWarning(lcStorage, "accounts: the saved list names no slot; starting again from the first slot");
        const auto legacyId = legacyClientId();
        // The e-mail is taken from the slot's own setting, so a rebuilt list still shows it.
        const AccountSlot legacy{
            .clientId = legacyId, .email = slotValue(kAccountEmail, legacyId).value_or(QString()), .label = {}};
        // Not awaited: the in-memory copy already holds the values.
        ErrorReporter::runDetached(saveSlots({legacy}, legacy.clientId));
        return;
    }
    // Uses activeClientId, which does not call ensureAccounts. An active id missing from the list
    // is replaced by the first listed slot.
    const auto active = activeClientId();
    const bool listed =
        std::any_of(slotList.begin(), slotList.end(), [&](const AccountSlot& s) { return s.clientId == active; });
    if (!listed) {
        qCWarning(lcStorage, "accounts: the active slot \"%s\" is not listed; the first slot \"%s\" is active now",
                  qPrintable(active), qPrintable(slotList.first().clientId));
        ErrorReporter::runDetached(setActiveClientId(slotList.first().clientId));
    }
}

// Both values go into the one file write of the store's next burst: no
// stop can leave the active id pointing at a slot the list lacks.
QCoro::Task<void> AccountSlots::saveSlots(QList<AccountSlot> slotList, std::optional<QString> active)
{
    auto saved = _preferences.setValue(kAccountsList, AccountSlot::encodeList(slotList));
    if (active) {
        // Started before the first co_await; if the list were awaited first, the active id could
        // fall into a later burst.
        auto activated = setActiveClientId(*active);
        co_await std::move(saved);
        co_await std::move(activated);
    } else {
        co_await std::move(saved);
    }
}

QList<AccountSlot> AccountSlots::listAccountSlots()
{
    ensureAccounts();
    return AccountSlot::decodeList(_preferences.value(kAccountsList));
}

int AccountSlots::accountCount()
{
    return int(listAccountSlots().size());
}

QString AccountSlots::activeClientId()
{
    // With no active id stored, the legacy slot is the active one.
    if (auto active = _preferences.value(kAccountsActive))
        return *active;
    return legacyClientId();
}

QCoro::Task<void> AccountSlots::setActiveClientId(const QString& clientId)
{
    return _preferences.setValue(kAccountsActive, clientId);
}

QString AccountSlots::getOrCreateClientId()
{
    ensureAccounts();
    return activeClientId();
}

// The new slot has no e-mail and becomes the active one in the same save that lists it.
QCoro::Task<QString> AccountSlots::addAccountSlot()
{
    ensureAccounts();
    const auto id = newClientId();
    auto slotList = listAccountSlots();
    slotList.append(AccountSlot{.clientId = id, .email = {}, .label = {}});
    auto saved = saveSlots(slotList, id);
    co_await std::move(saved);
    co_return id;
}

QCoro::Task<void> AccountSlots::switchActiveSlot(QString clientId)
{
    const auto slotList = listAccountSlots();
    // An id that is not listed is ignored, which keeps the active id pointing at a real slot.
    const bool listed =
        std::any_of(slotList.begin(), slotList.end(), [&](const auto& s) { return s.clientId == clientId; });
    if (listed)
        co_await setActiveClientId(clientId);
}

QCoro::Task<void> AccountSlots::removeAccountSlot(QString clientId)
{
    ensureAccounts();
    // The legacy slot stays: its names carry no suffix, so removeSlotKeys could not pick them out.
    if (clientId == legacyClientId())
        co_return;
    auto remaining = listAccountSlots();
    remaining.removeIf([&](const AccountSlot& s) { return s.clientId == clientId; });
    // The last slot is not removed either; the list must name at least one.
    if (remaining.isEmpty())
        co_return;
    // Only removing the active slot moves the active id. With A, B and C listed and B active,
    // removing B makes A active; removing C leaves B active.
    const std::optional<QString> newActive =
        activeClientId() == clientId ? std::optional(remaining.first().clientId) : std::nullopt;
    // The list is saved before the keys go: a stop in between leaves unused keys behind, not a
    // listed slot that has lost its values.
    auto saved = saveSlots(remaining, newActive);
    co_await std::move(saved);
    // A keychain that refuses to drop the slot's items must not leave the
    // tunnel owned by a slot that no longer exists: the owner goes first,
    // the keychain failure is reported after.
    std::exception_ptr keysError;
    try {
        co_await removeSlotKeys(clientId);
    } catch (const KeychainError&) {
        keysError = std::current_exception();
    }
    // Read after the awaits above, so an owner set in the meantime is not cleared.
    if (_preferences.value(kVpnOwner) == clientId)
        co_await _preferences.setValue(kVpnOwner, std::nullopt);
    if (keysError)
        std::rethrow_exception(keysError);
}

QCoro::Task<void> AccountSlots::removeSlotKeys(QString clientId)
{
    // The suffix picks out this slot's names among all stored keys, whatever setting they belong
    // to.
    const auto suffix = slotSuffix(clientId);
    std::vector<QCoro::Task<void>> removals;
    for (const auto& name : _preferences.keys()) {
        if (name.endsWith(suffix))
            removals.push_back(_preferences.remove(name));
    }
    for (auto& removal : removals)
        co_await std::move(removal);

    // Every item is tried; the first failure is reported after the rest.
    auto gate = _secretsMoved;
    // Until the gate opens, moveSecrets may still put one of this slot's secrets into the
    // keychain, where it would outlive the removal.
    co_await gate->wait();
    std::exception_ptr firstError;
    for (const auto& secret : kSecrets) {
        // Secrets shared by all slots must survive the removal of one.
        if (secret.scope != KeyScope::perSlot)
            continue;
        try {
            co_await _keychain.remove(secret.bareName() + suffix);
        } catch (const KeychainError&) {
            if (!firstError)
                firstError = std::current_exception();
        }
    }
    if (firstError)
        std::rethrow_exception(firstError);
}

// Moves to another slot that already has this e-mail and returns its id. Without an e-mail or a
// match it returns none and changes nothing.
QCoro::Task<std::optional<QString>> AccountSlots::switchToExistingAccountSlot(QString email)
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
    // The slot being left is dropped only if it was added later and has no file-server root; a
    // root marks a slot worth keeping.
    if (!isLegacySlot(current) && fsRoot(current).isEmpty())
        co_await removeAccountSlot(current);
    // Must follow the removal, which makes the first remaining slot active. With A, B and C
    // listed, C current and B wanted, removing C activates A, and this then selects B.
    co_await switchActiveSlot(target);
    co_return target;
}

QCoro::Task<void> AccountSlots::updateSlotMeta(QString clientId, QString accountEmail)
{
    auto slotList = listAccountSlots();
    const auto wanted = normalisedEmail(accountEmail);
    if (!wanted.isEmpty()) {
        // An e-mail may be listed for one slot only. If another has it, the list stays as it was;
        // an empty e-mail skips this check, so a slot can always be cleared.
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
    auto saved = saveSlots(slotList);
    co_await std::move(saved);
}

// Merges slots that share an e-mail, one group at a time. The order list keeps the groups in slot
// order, which the hash alone would not.
QCoro::Task<bool> AccountSlots::dedupeSlots()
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
        // Slots with a file-server root are collected along with the distinct roots, since two
        // slots may name the same folder.
        QList<AccountSlot> rooted;
        QSet<QString> roots;
        for (const auto& slot : group) {
            const auto root = fsRoot(slot.clientId);
            if (!root.isEmpty()) {
                rooted.append(slot);
                roots.insert(root);
            }
        }
        // Two different roots mean two separate servers, so the whole group is left alone.
        if (roots.size() >= 2)
            continue;

        QString survivor;
        // The survivor is the first slot with a root, else the legacy slot, else the first of the
        // group.
        if (!rooted.isEmpty()) {
            survivor = rooted.first().clientId;
        } else {
            const auto legacy = std::find_if(group.begin(), group.end(),
                                             [&](const AccountSlot& s) { return isLegacySlot(s.clientId); });
            survivor = legacy != group.end() ? legacy->clientId : group.first().clientId;
        }
        for (const auto& slot : group) {
            // Slots with a root stay even when they are not the survivor. If added slots P, Q and
            // R share an e-mail and only Q and R have a root, the same one, Q survives, P is
            // removed and R stays.
            if (slot.clientId == survivor || !fsRoot(slot.clientId).isEmpty())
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

// The port follows the position in the list: the first slot gets 8080, the third 8082. Removing an
// earlier slot therefore shifts the later ones down, and an unknown id gets 8080, like the first
// slot.
int AccountSlots::defaultPortForSlot(const QString& clientId)
{
    const auto slotList = listAccountSlots();
    for (int i = 0; i < slotList.size(); ++i) {
        if (slotList[i].clientId == clientId)
            return 8080 + i;
    }
    return 8080;
}

// --- the VPN's owner -------------------------------------------------------------

std::optional<QString> AccountSlots::getVpnOwnerSlot()
{
    // An empty stored id counts as no owner, so callers have one case to test.
    auto owner = _preferences.value(kVpnOwner);
    if (owner && owner->isEmpty())
        return std::nullopt;
    return owner;
}

QCoro::Task<void> AccountSlots::setVpnOwnerSlot(std::optional<QString> clientId)
{
    // An empty id is stored as none, matching what getVpnOwnerSlot reports.
    if (clientId && clientId->isEmpty())
        clientId.reset();
    return _preferences.setValue(kVpnOwner, std::move(clientId));
}

// --- file-server values ------------------------------------------------------------

QString AccountSlots::fsRoot(const QString& clientId)
{
    return slotValue(kFsRoot, clientId);
}

bool AccountSlots::fsRunning(const QString& clientId)
{
    return slotValue(kFsRunning, clientId);
}

bool AccountSlots::fsRemoteEnabled(const QString& clientId)
{
    return slotValue(kFsRemoteEnabled, clientId);
}

bool AccountSlots::fsSyncDevices(const QString& clientId)
{
    return slotValue(kFsSyncDevices, clientId);
}

} // namespace orbvane
