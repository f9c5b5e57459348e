#pragma once

#include <memory>

namespace orbvane {

class Clock;
class Keychain;
class PreferenceStore;
class RoutingRepository;

// The composition root: creates every shared service of the app library
// once, owns them for the whole run and hands them out by reference. The
// preference store is opened before the container and passed in (it is the
// container's only outside input besides the keychain and the clock).
class AppContainer {
public:
    AppContainer(PreferenceStore& preferences, Keychain& keychain, Clock& clock);
    ~AppContainer();
    AppContainer(const AppContainer&) = delete;
    AppContainer& operator=(const AppContainer&) = delete;

    PreferenceStore& preferences() { return _preferences; }
    Keychain& keychain() { return _keychain; }
    Clock& clock() { return _clock; }
    // The one settings repository of the run, over the preference store.
    RoutingRepository& routing() { return *_routing; }

private:
    PreferenceStore& _preferences;
    Keychain& _keychain;
    Clock& _clock;
    std::unique_ptr<RoutingRepository> _routing;
};

} // namespace orbvane
