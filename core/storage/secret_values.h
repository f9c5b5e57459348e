#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace orbvane {

class Keychain;
class PreferenceStore;

// Secret values: one keychain item per (scoped) preference key name, never
// the preference store. Older versions kept them in the preference store;
// such a value is moved into the keychain and leaves the store only once
// the keychain holds it, so a failing keychain never loses a secret. Until
// then the value in the store is the one readers see.
class SecretValues {
public:
    SecretValues(PreferenceStore& preferences, Keychain& keychain);

    // The value still waiting in the preference store, else the keychain
    // item; nullopt when neither has one.
    QCoro::Task<std::optional<QString>> read(QString name);
    // Writes the item (nullopt deletes it) and then drops any older copy
    // from the preference store. A keychain failure throws KeychainError and
    // leaves everything as it was.
    QCoro::Task<void> write(QString name, std::optional<QString> value);
    // Moves the store's value under `name` into the keychain. Returns false
    // when the value had to stay in the store (the keychain refused it).
    QCoro::Task<bool> moveToKeychain(QString name);

private:
    std::optional<QString> waitingValue(const QString& name) const;

    PreferenceStore& _preferences;
    Keychain& _keychain;
};

} // namespace orbvane
