#include "features/security/app_lock_controller.h"

#include "core/storage/keychain.h"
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

QCoro::Task<void> AppLockController::load()
{
    if (_loading)
        co_return;
    _loading = true;
    _state.loaded = false;
    _state.loadFailed = false;
    QPointer<AppLockController> self(this);
    try {
        auto reading = readStoredState();
        co_await std::move(reading);
        if (!self)
            co_return;
        _state.locked = _state.hasPin();
        _lastActivityMs = _clock.nowMs();
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        qCWarning(lcApp, "app lock state not loaded: %s", error.what());
        _state.salt.reset();
        _state.hash.reset();
        _state.loadFailed = true;
        _state.locked = true;
    }
    _state.loaded = true;
    _loading = false;
    notify();
}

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
    _state.timeoutMinutes = _preferences.getInt(lockItem(kTimeoutKey)).value_or(0);
    _state.biometricsEnabled = _preferences.getBool(lockItem(kBiometricsKey)).value_or(false);
}

QCoro::Task<void> AppLockController::adoptLegacyItems()
{
    auto readingSalt = _keychain.read(lockItem(kLegacySaltItem));
    const std::optional<QString> salt = co_await std::move(readingSalt);
    auto readingHash = _keychain.read(lockItem(kLegacyHashItem));
    const std::optional<QString> hash = co_await std::move(readingHash);
    const AppLockState legacy{.salt = salt, .hash = hash};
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
    const qint64 idleMinutes = (_clock.nowMs() - _lastActivityMs) / 60000;
    if (idleMinutes >= _state.timeoutMinutes)
        lock();
}

QCoro::Task<bool> AppLockController::unlockWithBiometrics(QString reason)
{
    if (!_state.hasPin() || !_state.locked || !_state.biometricsEnabled)
        co_return false;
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
    auto writing = _keychain.write(lockItem(kRecordItem), record.toJsonText());
    co_await std::move(writing);
    if (!self)
        co_return;
    _state.salt = record.salt;
    _state.hash = record.hash;
    _state.loadFailed = false;
    _state.locked = false;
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
    if (!self)
        co_return true;
    try {
        auto switchingOff = setBiometrics(false);
        co_await std::move(switchingOff);
    } catch (const std::exception& error) {
        // The store's copy holds false; its next write persists it.
        qCWarning(lcApp, "biometrics switch not stored: %s", error.what());
    }
    if (!self)
        co_return true;
    _state.salt.reset();
    _state.hash.reset();
    _state.locked = false;
    _state.loadFailed = false;
    notify();
    co_return true;
}

bool AppLockController::pinMatches(const QString& pin) const
{
    if (!_state.hasPin())
        return false;
    return PinRecord{*_state.salt, *_state.hash}.matches(pin.trimmed());
}

bool AppLockController::unlockWithPin(const QString& pin)
{
    if (!pinMatches(pin))
        return false;
    unlock();
    return true;
}

QCoro::Task<void> AppLockController::setTimeout(qint64 minutes)
{
    _state.timeoutMinutes = std::clamp<qint64>(minutes, 0, kMaxTimeoutMinutes);
    return storeThenNotify(_preferences.setInt(lockItem(kTimeoutKey), _state.timeoutMinutes));
}

QCoro::Task<void> AppLockController::setBiometrics(bool enabled)
{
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
    _lastActivityMs = _clock.nowMs();
    notify();
}

} // namespace orbvane
