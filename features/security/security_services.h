#pragma once

#include <memory>

namespace orbvane {

class AppBiometricsChannel;
class AppLockController;
class ChannelMessenger;
class Clock;
class Keychain;
class PreferenceStore;

// The PIN lock of the app on this device with the runner's biometric
// prompt it may unlock through. The arguments must outlive it.
class SecurityServices {
public:
    SecurityServices(ChannelMessenger& messenger, Keychain& keychain, PreferenceStore& preferences, Clock& clock);
    ~SecurityServices();
    SecurityServices(const SecurityServices&) = delete;
    SecurityServices& operator=(const SecurityServices&) = delete;

    // The gate loads it first.
    AppLockController& appLock() { return *_appLock; }

private:
    // Declared in the order of construction.
    std::unique_ptr<AppBiometricsChannel> _biometrics;
    std::unique_ptr<AppLockController> _appLock;
};

} // namespace orbvane
