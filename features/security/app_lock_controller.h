#pragma once

#include "core/util/value_notifier.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace orbvane {

class AppBiometricsChannel;
class Clock;
class Keychain;
class PreferenceStore;

// Why the last load() failed.
enum class AppLockLoadFailure {
    none,
    // A PIN was set, and the system keychain that holds it cannot be
    // reached: the app stays shut until it can.
    keychainUnreachable,
    // The keychain answered, but the stored PIN could not be read (a
    // refused or failed read, a malformed record, a preference of the
    // wrong type).
    pinUnreadable,
};

// What the app lock knows, as its listeners read it.
struct AppLockState {
    // load() has ended, successfully or not.
    bool loaded = false;
    // The last load() failed: the app stays blocked until a load succeeds.
    bool loadFailed = false;
    AppLockLoadFailure loadFailure = AppLockLoadFailure::none;
    bool locked = false;
    bool biometricsEnabled = false;
    qint64 timeoutMinutes = 0;
    // The stored record's salt and hash; none without a PIN.
    std::optional<QString> salt;
    std::optional<QString> hash;
    // Wrong PINs in a row, and until when (ms since the epoch) the next PIN
    // is refused unseen; both kept in the preference store across runs.
    qint64 wrongPins = 0;
    qint64 waitUntilMs = 0;

    bool hasPin() const { return hash && !hash->isEmpty() && salt; }
    // The gate shows the load error or the lock screen in place of the app.
    bool blocksApp() const { return loadFailed || (loaded && hasPin() && locked); }

    friend bool operator==(const AppLockState&, const AppLockState&) = default;
};

// The app lock: a PIN closes the app on this device until it is entered
// again (or the system's biometric check passes). It hides the app's views
// and encrypts nothing. One instance lives for the whole run; changed() is
// sent on every change of state() (not for noteActivity()).
//
// Stored state: the keychain item kRecordItem (PinRecord's JSON text; the
// older form is the two items kLegacySaltItem and kLegacyHashItem, moved
// into the record by load()), and the preferences kTimeoutKey (idle
// minutes, 0 = never), kBiometricsKey, kAppLockPinSet (a PIN was set: its
// record missing from a keychain that cannot be reached fails the load
// instead of opening the app) and the guessing limit's kAppLockWrongPins
// and kAppLockWaitUntil. None of them is per account slot.
//
// Guessing is slowed: from the kFreeWrongPins + 1st wrong PIN in a row,
// each one makes the next PIN wait, kFirstWaitMs doubling up to kMaxWaitMs;
// a PIN entered while it waits is refused without being compared.
class AppLockController : public NotifierBase {
    Q_OBJECT
public:
    static constexpr const char* kRecordItem = "pellary.app_lock.pin_record.v1";
    static constexpr const char* kLegacySaltItem = "pellary.app_lock.pin_salt.v1";
    static constexpr const char* kLegacyHashItem = "pellary.app_lock.pin_hash.v1";
    static constexpr const char* kTimeoutKey = "pellary.app_lock.timeout_minutes.v1";
    static constexpr const char* kBiometricsKey = "pellary.app_lock.biometrics.v1";
    static constexpr qint64 kMaxTimeoutMinutes = 1440;
    static constexpr qint64 kFreeWrongPins = 4;
    static constexpr qint64 kFirstWaitMs = 30'000;
    static constexpr qint64 kMaxWaitMs = 3'600'000;

    // The wait that WRONG_PINS wrong PINs in a row impose on the next one.
    static qint64 waitAfterWrongPins(qint64 wrongPins);

    // Where a new PIN's 16 salt bytes come from (the secure random source
    // unless a test or the devtool fixes them).
    using SaltSource = std::function<QByteArray()>;

    AppLockController(Keychain& keychain, PreferenceStore& preferences, Clock& clock, AppBiometricsChannel& biometrics,
                      SaltSource salts = {}, QObject* parent = nullptr);

    const AppLockState& state() const { return _state; }
    bool hasPin() const { return _state.hasPin(); }
    bool blocksApp() const { return _state.blocksApp(); }
    bool isLoading() const { return _loading; }
    qint64 lastActivityMs() const { return _lastActivityMs; }

    // Reads the stored state; a set PIN starts the app locked. Any failure
    // (keychain, a malformed record, preferences) leaves it loaded, failed
    // and locked. A call while one runs does nothing.
    QCoro::Task<void> load();
    // Locks once loaded, with a PIN, when not locked yet.
    void lock();
    // The user did something: the idle time starts again. Notifies nobody.
    qint64 noteActivity();
    // Locks when the whole minutes since the last activity reach the
    // time-out (with a PIN, unlocked, a time-out above 0).
    void checkInactivity();
    // The runner's biometric check with REASON shown; true when it unlocked.
    // Asks the runner only with a PIN, locked and biometrics switched on.
    QCoro::Task<bool> unlockWithBiometrics(QString reason);
    // Whether the runner can run the biometric check.
    QCoro::Task<bool> biometricsAvailable();
    // The same answer handed to APPLY, unless GUARD (the screen that asked)
    // has gone meanwhile.
    QCoro::Task<void> whenBiometricsKnown(QPointer<QObject> guard, std::function<void(bool)> apply);

    // A new PIN (trimmed; empty does nothing) with a new salt. The record is
    // stored first: a keychain failure reaches the caller and leaves the
    // previous PIN and state. Then the app is open and idle time restarts.
    QCoro::Task<void> setPin(QString pin);
    // With the right PIN: deletes the stored PIN (both forms) and switches
    // biometrics off; false and nothing changed for a wrong PIN. A failed
    // delete reaches the caller and keeps the PIN.
    QCoro::Task<bool> removePin(QString pin);
    // Whether PIN, trimmed, is the set PIN.
    bool pinMatches(const QString& pin) const;
    // Unlocks with the right PIN. While a wait runs (pinWaitMs() > 0) every
    // PIN is refused uncompared; a wrong one counts and may start a wait.
    bool unlockWithPin(const QString& pin);
    // How long the next PIN must still wait, in ms (0: it is compared now).
    // A wait is never longer than kMaxWaitMs, also after the clock went back.
    qint64 pinWaitMs() const;
    // Minutes clamped to 0..1440, kept and stored.
    QCoro::Task<void> setTimeout(qint64 minutes);
    // On only with a PIN; kept and stored.
    QCoro::Task<void> setBiometrics(bool enabled);
    // Ends a biometric check still showing; failures are ignored.
    QCoro::Task<void> cancelBiometrics();

private:
    QCoro::Task<void> readStoredState();
    QCoro::Task<void> adoptLegacyItems();
    // Awaits STORING, then notifies (also when it threw, which it rethrows).
    QCoro::Task<void> storeThenNotify(QCoro::Task<void> storing);
    void unlock();
    void countWrongPin();
    void settleWait();
    void storeGuessLimit();
    void notify() { emit changed(); }

    Keychain& _keychain;
    PreferenceStore& _preferences;
    Clock& _clock;
    AppBiometricsChannel& _biometrics;
    SaltSource _salts;
    AppLockState _state;
    qint64 _lastActivityMs;
    bool _loading = false;
};

} // namespace orbvane
