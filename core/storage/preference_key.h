#pragma once

#include <QString>
#include <QStringList>

namespace orbvane {

// Where a key's value lives: once for the app, or once per account slot
// (stored under scopedKey()).
enum class KeyScope { global, perSlot };

// A key of the preference store: its name, the type of its value, what a
// read of the absent key gives, and its scope. Optional types read as empty
// when absent, and writing an empty one removes the key.
template <typename T, KeyScope Scope = KeyScope::global>
struct PreferenceKey {
    static constexpr KeyScope kScope = Scope;

    const char* name;
    T fallback = T();

    // The name before any slot scoping: a global key's stored name.
    QString bareName() const { return QString::fromLatin1(name); }
};

template <typename T>
using SlotKey = PreferenceKey<T, KeyScope::perSlot>;

// A text key whose stored value counts only when it is one of `words`;
// anything else (or nothing) reads as the fallback.
struct ChoiceKey {
    const char* name;
    QString fallback;
    QStringList words;

    QString bareName() const { return QString::fromLatin1(name); }
};

// A secret: one keychain item under the key's name (scoped like a
// preference), never a preference.
struct SecretKey {
    const char* name;
    KeyScope scope;

    QString bareName() const { return QString::fromLatin1(name); }
};

// The stored name of a per-slot key for one slot: the bare name for the
// legacy (first) slot, else the name and slotSuffix(clientId).
QString scopedKey(const QString& name, const QString& clientId, const QString& legacyClientId);
// What every key of a slot other than the legacy one ends with.
QString slotSuffix(const QString& clientId);
// A stored name without its slot suffix.
QString unscopedName(const QString& storedName);

} // namespace orbvane
