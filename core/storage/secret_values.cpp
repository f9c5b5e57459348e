/*
 * Keeps secrets in the keychain while an older copy may still wait in the preference store under
 * the same name. Reading prefers the waiting copy, and both write and moveToKeychain remove it
 * only after the keychain call has succeeded, so a failure there leaves the secret readable.
 */
#include "core/storage/secret_values.h"

#include "core/storage/keychain.h"
#include "core/storage/preference_store.h"
#include "core/util/log_categories.h"

namespace orbvane {

SecretValues::SecretValues(PreferenceStore& preferences, Keychain& keychain)
    : _preferences(preferences), _keychain(keychain)
{
}

std::optional<QString> SecretValues::waitingValue(const QString& name) const
{
    try {
        return _preferences.getString(name);
    } catch (const PreferenceTypeError&) {
        // Not a text: nothing a secret could be made of; left where it is.
        return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> SecretValues::read(QString name)
{
    if (auto waiting = waitingValue(name))
        co_return waiting;
    co_return co_await _keychain.read(name);
}

QCoro::Task<void> SecretValues::write(QString name, std::optional<QString> value)
{
    if (value)
        co_await _keychain.write(name, *value);
    else
        co_await _keychain.remove(name);
    // Checked by presence, not by type, so a value that is not a text is dropped here as well.
    if (_preferences.contains(name))
        co_await _preferences.remove(name);
}

QCoro::Task<bool> SecretValues::moveToKeychain(QString name)
{
    const auto value = waitingValue(name);
    if (!value) {
        if (_preferences.contains(name))
            qCWarning(lcStorage, "secrets: preference \"%s\" is not a text; left in place", qPrintable(name));
        // Nothing under the name counts as done; a value that is not a text gives false.
        co_return !_preferences.contains(name);
    }
    try {
        co_await _keychain.write(name, *value);
    } catch (const KeychainError& e) {
        qCWarning(lcStorage, "secrets: \"%s\" stays in the preference store until the keychain takes it: %s",
                  qPrintable(name), e.what());
        co_return false;
    }
    // A newer value written meanwhile by a setter has already replaced both.
    if (waitingValue(name) == value)
        co_await _preferences.remove(name);
    co_return true;
}

} // namespace orbvane
