#pragma once

#include "core/models/account_slot.h"
#include "core/storage/preference_keys.h"
#include "core/storage/preference_store.h"
#include "core/storage/secret_values.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace orbvane {

class AsyncGate;
class Keychain;

// The account slots on this device, the scoping of per-slot keys, the
// slots' secrets and the facts about a slot others read (which slot owns
// the VPN, the file server's values).
//
// Settings of one account live under keys scoped to its slot: the bare key
// for the legacy (first) slot, else the key + "::a::" + client id. Secrets
// live in the keychain; values of secret keys left in the preference store
// by older versions are moved to the keychain when the slots are created.
class AccountSlots {
public:
    AccountSlots(PreferenceStore& preferences, Keychain& keychain);
    ~AccountSlots();
    AccountSlots(const AccountSlots&) = delete;
    AccountSlots& operator=(const AccountSlots&) = delete;

    // Completes when the move of old secrets out of the preference store has
    // ended (values the keychain refused stay in the store).
    QCoro::Task<void> secretsMoved();

    // --- scoping ---------------------------------------------------------
    QString scopedKeyFor(const QString& key, const QString& clientId);
    QString accountScopedKey(const QString& key);
    bool isLegacySlot(const QString& clientId);
    // A per-slot key's value for one slot.
    template <typename T>
    T slotValue(const SlotKey<T>& key, const QString& clientId)
    {
        return _preferences.value(key, scopedKeyFor(key.bareName(), clientId));
    }
    template <typename T>
    QCoro::Task<void> setSlotValue(const SlotKey<T>& key, const QString& clientId, std::type_identity_t<T> value)
    {
        return _preferences.setValue(key, scopedKeyFor(key.bareName(), clientId), std::move(value));
    }

    // --- the slot list ---------------------------------------------------
    QList<AccountSlot> listAccountSlots();
    int accountCount();
    QString getOrCreateClientId();
    QCoro::Task<QString> addAccountSlot();
    QCoro::Task<void> switchActiveSlot(QString clientId);
    QCoro::Task<void> removeAccountSlot(QString clientId);
    QCoro::Task<std::optional<QString>> switchToExistingAccountSlot(QString email);
    QCoro::Task<bool> dedupeSlots();
    QCoro::Task<void> updateSlotMeta(QString clientId, QString accountEmail);
    int defaultPortForSlot(const QString& clientId);

    // --- secrets of the active slot --------------------------------------
    QCoro::Task<std::optional<QString>> getAccessToken();
    QCoro::Task<std::optional<QString>> getRefreshToken();
    QCoro::Task<void> setTokens(std::optional<QString> accessToken, std::optional<QString> refreshToken);
    QCoro::Task<std::optional<QString>> getAccountPassword();
    QCoro::Task<void> setAccountPassword(std::optional<QString> password);

    // --- the slot that owns the VPN ----------------------------------------
    std::optional<QString> getVpnOwnerSlot();
    QCoro::Task<void> setVpnOwnerSlot(std::optional<QString> clientId);

    // --- the file-server controller's per-slot values (read only) ---------
    QString fsRoot(const QString& clientId);
    bool fsRunning(const QString& clientId);
    bool fsRemoteEnabled(const QString& clientId);
    bool fsSyncDevices(const QString& clientId);

private:
    void ensureAccounts();
    QString legacyClientId();
    // The list, and with ACTIVE the active id, in one file write.
    QCoro::Task<void> saveSlots(QList<AccountSlot> slotList, std::optional<QString> active = std::nullopt);
    QString activeClientId();
    QCoro::Task<void> setActiveClientId(const QString& clientId);
    QCoro::Task<void> removeSlotKeys(QString clientId);

    QCoro::Task<std::optional<QString>> readSecret(const SecretKey& key);
    QCoro::Task<void> writeSecret(SecretKey key, std::optional<QString> value);
    void startSecretMove();

    PreferenceStore& _preferences;
    Keychain& _keychain;
    SecretValues _secrets;
    std::shared_ptr<AsyncGate> _secretsMoved;
    bool _accountsEnsured = false;
};

} // namespace orbvane
