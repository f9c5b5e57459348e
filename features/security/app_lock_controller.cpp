/*
 * Keeps the app lock's state in memory and in step with the keychain, which holds the PIN record,
 * and the preferences, which hold the settings, the PIN mark and the guessing limit. load() comes
 * first, since lock() does nothing until it has ended; after that, idle checks and window events
 * lock, and a PIN or a biometric check unlocks. Listeners are told through changed(). Many methods
 * are coroutines during which the controller may be destroyed, so they hold a QPointer to it and
 * test that before touching the state again.
 */
#include "features/security/app_lock_controller.h"

#include "core/diagnostics/error_reporter.h"
#include "core/storage/keychain.h"
#include "core/storage/preference_keys.h"
#include "core/storage/preference_store.h"
#include "core/util/clock.h"
#include "core/util/format_error.h"
#include "core/util/log_categories.h"
#include "features/security/app_biometrics_channel.h"
#include "features/security/pin_record.h"

#include <QPointer>

#include <algorithm>
#include <exception>

namespace orbvane {
namespace {

QString lockItem(const char* name)
{
    return QString::fromLatin1(name);
}

} // namespace

AppLockController::AppLockController(Keychain& keychain, PreferenceStore& preferences, Clock& clock,
                                     AppBiometricsChannel& biometrics, SaltSource salts, QObject* parent)
    : NotifierBase(parent), _keychain(keychain), _preferences(preferences), _clock(clock), _biometrics(biometrics),
      _salts(salts ? std::move(salts) : SaltSource(&PinRecord::randomSaltBytes)), _lastActivityMs(clock.nowMs())
{
}

// Catches what readStoredState() throws and turns it into a failure kind, so callers learn of it
// from the state and not from an exception.
QCoro::Task<void> AppLockController::load()
{
    if (_loading)
        co_return;
    _loading = true;
    _state.loaded = false;
    _state.loadFailed = false;
    QPointer<AppLockController> self(this);
    AppLockLoadFailure failure = AppLockLoadFailure::none;
    try {
        auto reading = readStoredState();
        co_await std::move(reading);
    } catch (const KeychainUnavailable& error) {
        qCWarning(lcApp, "app lock state not loaded, no keychain: %s", error.what());
        failure = AppLockLoadFailure::keychainUnreachable;
    } catch (const std::exception& error) {
        qCWarning(lcApp, "app lock state not loaded: %s", error.what());
        failure = AppLockLoadFailure::pinUnreadable;
    }
    if (!self)
        co_return;
    _state.loadFailure = failure;
    if (failure == AppLockLoadFailure::none) {
        // Loading again while the app is open locks it again if a PIN is set.
        _state.locked = _state.hasPin();
        _lastActivityMs = _clock.nowMs();
    } else {
        // The read may have failed after filling in the salt and hash. Clearing them makes
        // hasPin() false, so neither a PIN nor a biometric check can lift the block; a later
        // successful load() or setPin() does.
        _state.salt.reset();
        _state.hash.reset();
        _state.loadFailed = true;
        _state.locked = true;
    }
    _state.loaded = true;
    _loading = false;
    notify();
}

// Fills the state from the keychain first, then compares the result with the preference that marks
// a PIN as set. The legacy items are read only when there is no record, so a record wins over
// leftovers of the older form.
QCoro::Task<void> AppLockController::readStoredState()
{
    auto reading = _keychain.read(lockItem(kRecordItem));
    const std::optional<QString> text = co_await std::move(reading);
    if (text && !text->isEmpty()) {
        const PinRecord record = PinRecord::parse(*text);
        _state.salt = record.salt;
        _state.hash = record.hash;
    } else {
        auto adopting = adoptLegacyItems();
        co_await std::move(adopting);
    }
    const bool pinWasSet = _preferences.value(prefkeys::kAppLockPinSet);
    if (!_state.hasPin() && pinWasSet) {
        // The keychain that holds the PIN is out of reach: its record is not
        // absent, it is unread, and the app stays shut.
        if (_keychain.keepsItemsInFile())
            throw KeychainUnavailable("a PIN is set, and the system keychain that holds it cannot be reached");
        qCWarning(lcApp, "app lock: the keychain holds no PIN record any more; the lock is off");
        ErrorReporter::runDetached(_preferences.setValue(prefkeys::kAppLockPinSet, false));
    } else if (_state.hasPin() && !pinWasSet) {
        // A PIN set by a version that kept no mark.
        ErrorReporter::runDetached(_preferences.setValue(prefkeys::kAppLockPinSet, true));
    }
    _state.timeoutMinutes = _preferences.getInt(lockItem(kTimeoutKey)).value_or(0);
    _state.biometricsEnabled = _preferences.getBool(lockItem(kBiometricsKey)).value_or(false);
    // Negative stored values are raised to 0, so the count and the wait start from a valid range.
    _state.wrongPins = std::max<qint64>(0, _preferences.value(prefkeys::kAppLockWrongPins));
    _state.waitUntilMs = std::max<qint64>(0, _preferences.value(prefkeys::kAppLockWaitUntil));
    // Has to follow both reads above, because it works a new wait out from the count of wrong
    // PINs.
    settleWait();
}

QCoro::Task<void> AppLockController::adoptLegacyItems()
{
    auto readingSalt = _keychain.read(lockItem(kLegacySaltItem));
    const std::optional<QString> salt = co_await std::move(readingSalt);
    auto readingHash = _keychain.read(lockItem(kLegacyHashItem));
    const std::optional<QString> hash = co_await std::move(readingHash);
    const AppLockState legacy{.salt = salt, .hash = hash};
    // hasPin() asks for a salt and a non-empty hash, so past this point both optionals hold a
    // value. Half a pair counts as no PIN.
    if (!legacy.hasPin()) {
        _state.salt.reset();
        _state.hash.reset();
        co_return;
    }
    // Moved only when well formed: a malformed pair written as the record
    // would fail every later load. It stays where it is, and the load fails.
    const PinRecord record{*salt, *hash};
    if (!record.isWellFormed())
        throw FormatError(QStringLiteral("Invalid local PIN record"));
    // The record is written before the old items are removed. If the run stops or a removal fails
    // in between, the next load finds the record and the PIN is not lost.
    auto writing = _keychain.write(lockItem(kRecordItem), record.toJsonText());
    co_await std::move(writing);
    auto removingSalt = _keychain.remove(lockItem(kLegacySaltItem));
    co_await std::move(removingSalt);
    auto removingHash = _keychain.remove(lockItem(kLegacyHashItem));
    co_await std::move(removingHash);
    _state.salt = record.salt;
    _state.hash = record.hash;
}

void AppLockController::lock()
{
    if (!_state.loaded || !_state.hasPin() || _state.locked)
        return;
    _state.locked = true;
    notify();
}

qint64 AppLockController::noteActivity()
{
    _lastActivityMs = _clock.nowMs();
    return _lastActivityMs;
}

void AppLockController::checkInactivity()
{
    if (!_state.hasPin() || _state.locked || _state.timeoutMinutes <= 0)
        return;
    // Division drops the part minute: with a time-out of 5, an idle time of 299999 ms counts as 4
    // and stays open, while 300000 ms counts as 5 and locks.
    const qint64 idleMinutes = (_clock.nowMs() - _lastActivityMs) / 60000;
    if (idleMinutes >= _state.timeoutMinutes)
        lock();
}

QCoro::Task<bool> AppLockController::unlockWithBiometrics(QString reason)
{
    if (!_state.hasPin() || !_state.locked || !_state.biometricsEnabled)
        co_return false;
    // The system prompt can stay up for a long time, and the controller may be gone when the
    // answer comes.
    QPointer<AppLockController> self(this);
    auto asking = _biometrics.authenticate(reason);
    const bool passed = co_await std::move(asking);
    if (!passed || !self)
        co_return false;
    unlock();
    co_return true;
}

QCoro::Task<bool> AppLockController::biometricsAvailable()
{
    return _biometrics.available();
}

// After the wait only the coroutine's own parameters are used, so this needs no pointer to the
// controller. The guard does not stop the question, only the call to apply.
QCoro::Task<void> AppLockController::whenBiometricsKnown(QPointer<QObject> guard, std::function<void(bool)> apply)
{
    auto asking = biometricsAvailable();
    const bool available = co_await std::move(asking);
    if (guard)
        apply(available);
}

QCoro::Task<void> AppLockController::setPin(QString pin)
{
    const QString trimmed = pin.trimmed();
    if (trimmed.isEmpty())
        co_return;
    const PinRecord record = PinRecord::make(_salts(), trimmed);
    QPointer<AppLockController> self(this);
    // The mark goes first: a stop before the record is written leaves a
    // mark without a PIN, which a load with the keychain at hand drops.
    const bool hadPin = hasPin();
    auto marking = _preferences.setValue(prefkeys::kAppLockPinSet, true);
    co_await std::move(marking);
    std::exception_ptr failure;
    try {
        auto writing = _keychain.write(lockItem(kRecordItem), record.toJsonText());
        co_await std::move(writing);
    } catch (...) {
        failure = std::current_exception();
    }
    // Only a mark made by this call is taken back. With an earlier PIN the mark stays, since that
    // PIN is still the one in the state.
    if (failure) {
        if (!hadPin)
            ErrorReporter::runDetached(_preferences.setValue(prefkeys::kAppLockPinSet, false));
        std::rethrow_exception(failure);
    }
    if (!self)
        co_return;
    // The state changes only after the keychain has taken the record. This also ends a failed
    // load, and any running wait goes with the old PIN.
    _state.salt = record.salt;
    _state.hash = record.hash;
    _state.loadFailed = false;
    _state.loadFailure = AppLockLoadFailure::none;
    _state.locked = false;
    _state.wrongPins = 0;
    _state.waitUntilMs = 0;
    storeGuessLimit();
    _lastActivityMs = _clock.nowMs();
    notify();
}

QCoro::Task<bool> AppLockController::removePin(QString pin)
{
    if (!pinMatches(pin))
        co_return false;
    QPointer<AppLockController> self(this);
    // The record goes last: should a delete fail, the PIN still stands.
    for (const char* name : {kLegacySaltItem, kLegacyHashItem, kRecordItem}) {
        auto removing = _keychain.remove(lockItem(name));
        co_await std::move(removing);
    }
    // The record is already deleted here, so the answer is true even if the controller is gone.
    if (!self)
        co_return true;
    try {
        // Listeners hear of this step while the PIN is still in the state; the notification at the
        // end tells them that it is gone.
        auto switchingOff = setBiometrics(false);
        co_await std::move(switchingOff);
    } catch (const std::exception& error) {
        // The store's copy holds false; its next write persists it.
        qCWarning(lcApp, "biometrics switch not stored: %s", error.what());
    }
    if (!self)
        co_return true;
    // Not awaited: the store's copy holds it, its next write persists it.
    ErrorReporter::runDetached(_preferences.setValue(prefkeys::kAppLockPinSet, false));
    _state.salt.reset();
    _state.hash.reset();
    _state.locked = false;
    _state.loadFailed = false;
    _state.loadFailure = AppLockLoadFailure::none;
    _state.wrongPins = 0;
    _state.waitUntilMs = 0;
    storeGuessLimit();
    notify();
    co_return true;
}

bool AppLockController::pinMatches(const QString& pin) const
{
    if (!_state.hasPin())
        return false;
    return PinRecord{*_state.salt, *_state.hash}.matches(pin.trimmed());
}

// Doubles step by step from the first wait: 4 wrong PINs give 0, the 5th 30 s, the 6th 60 s, the
// 11th 1920 s. The 12th would give 3840 s and is cut to 3600 s. The loop stops once the maximum is
// reached, so a huge count can't overflow.
qint64 AppLockController::waitAfterWrongPins(qint64 wrongPins)
{
    if (wrongPins <= kFreeWrongPins)
        return 0;
    qint64 wait = kFirstWaitMs;
    for (qint64 n = kFreeWrongPins + 1; n < wrongPins && wait < kMaxWaitMs; ++n)
        wait *= 2;
    return std::min(wait, kMaxWaitMs);
}

// A wait that has passed gives a negative difference and reads as 0.
qint64 AppLockController::pinWaitMs() const
{
    return std::clamp<qint64>(_state.waitUntilMs - _clock.nowMs(), 0, kMaxWaitMs);
}

// A wait that ends further off than any wait could (the clock was set
// back, or the stored value edited) starts again from now.
void AppLockController::settleWait()
{
    // After the 5th wrong PIN, a clock set back by two hours would leave about 7230 s to go. That
    // is over the maximum of 3600 s, so the wait becomes 30 s from now. A smaller step back stays
    // under the limit and is left as it is.
    if (_state.waitUntilMs - _clock.nowMs() <= kMaxWaitMs)
        return;
    _state.waitUntilMs = _clock.nowMs() + waitAfterWrongPins(_state.wrongPins);
    storeGuessLimit();
}

bool AppLockController::unlockWithPin(const QString& pin)
{
    if (!hasPin())
        return false;
    // Must come before the wait is checked: pinWaitMs() caps what it returns, so an end set far
    // ahead would read as a full hour until the clock came near it.
    settleWait();
    if (pinWaitMs() > 0)
        return false;
    if (!pinMatches(pin)) {
        countWrongPin();
        return false;
    }
    // Skips two preference writes on the usual unlock, where there is nothing to reset.
    if (_state.wrongPins != 0 || _state.waitUntilMs != 0) {
        _state.wrongPins = 0;
        _state.waitUntilMs = 0;
        storeGuessLimit();
    }
    unlock();
    return true;
}

void AppLockController::countWrongPin()
{
    ++_state.wrongPins;
    const qint64 wait = waitAfterWrongPins(_state.wrongPins);
    // The free wrong PINs store 0 and not the current time, so no wait is recorded for them.
    _state.waitUntilMs = wait > 0 ? _clock.nowMs() + wait : 0;
    storeGuessLimit();
    if (wait > 0)
        qCInfo(lcApp, "app lock: %lld wrong PINs in a row; the next one waits %lld s", _state.wrongPins, wait / 1000);
    notify();
}

void AppLockController::storeGuessLimit()
{
    // Not awaited: the store's copy holds them at once, so a restart right
    // after still finds them once the write lands, and the next write
    // persists them should this one fail.
    ErrorReporter::runDetached(_preferences.setValue(prefkeys::kAppLockWrongPins, _state.wrongPins));
    ErrorReporter::runDetached(_preferences.setValue(prefkeys::kAppLockWaitUntil, _state.waitUntilMs));
}

// The clamped value is in the state before the returned task is awaited, and it stays there if
// storing fails. Listeners hear of it once the store has finished or failed.
QCoro::Task<void> AppLockController::setTimeout(qint64 minutes)
{
    _state.timeoutMinutes = std::clamp<qint64>(minutes, 0, kMaxTimeoutMinutes);
    return storeThenNotify(_preferences.setInt(lockItem(kTimeoutKey), _state.timeoutMinutes));
}

QCoro::Task<void> AppLockController::setBiometrics(bool enabled)
{
    // Switching on without a PIN is stored as off, with no error to the caller.
    _state.biometricsEnabled = enabled && _state.hasPin();
    return storeThenNotify(_preferences.setBool(lockItem(kBiometricsKey), _state.biometricsEnabled));
}

QCoro::Task<void> AppLockController::cancelBiometrics()
{
    return _biometrics.cancel();
}

QCoro::Task<void> AppLockController::storeThenNotify(QCoro::Task<void> storing)
{
    QPointer<AppLockController> self(this);
    std::exception_ptr failure;
    try {
        co_await std::move(storing);
    } catch (...) {
        // The exception is kept and not rethrown at once, so that listeners are notified first:
        // the new value is already in the state.
        failure = std::current_exception();
    }
    if (self)
        notify();
    if (failure)
        std::rethrow_exception(failure);
}

void AppLockController::unlock()
{
    _state.locked = false;
    // Without this, the next checkInactivity() would measure from before the lock and could close
    // the app again right away.
    _lastActivityMs = _clock.nowMs();
    notify();
}

} // namespace orbvane
