#pragma once

#include "core/storage/self_server_repository.h"
#include "core/util/value_notifier.h"

namespace orbvane {

class Keychain;
class PreferenceStore;

// The base of the published own-server route values. They have no setters:
// a writer changes the store through SelfServerRepository and then calls
// reload() on the matching notifier, which reads the store again and
// publishes.
template <typename T>
class SelfServerStateNotifier : public ValueNotifier<T> {
public:
    using Reader = T (SelfServerRepository::*)();

    // Reads the store again and publishes the value.
    void reload() { this->publish(read(_preferences, _keychain, _reader)); }

protected:
    SelfServerStateNotifier(PreferenceStore& preferences, Keychain& keychain, Reader reader, QObject* parent)
        : ValueNotifier<T>(read(preferences, keychain, reader), parent), _preferences(preferences), _keychain(keychain),
          _reader(reader)
    {
    }

private:
    static T read(PreferenceStore& preferences, Keychain& keychain, Reader reader)
    {
        SelfServerRepository repository(preferences, keychain);
        return (repository.*reader)();
    }

    PreferenceStore& _preferences;
    Keychain& _keychain;
    Reader _reader;
};

} // namespace orbvane
