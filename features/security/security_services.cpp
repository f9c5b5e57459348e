/*
 * Builds the biometrics channel first, because the lock controller is constructed with a reference
 * to it.
 */
#include "features/security/security_services.h"

#include "features/security/app_biometrics_channel.h"
#include "features/security/app_lock_controller.h"

namespace orbvane {

SecurityServices::SecurityServices(ChannelMessenger& messenger, Keychain& keychain, PreferenceStore& preferences,
                                   Clock& clock)
    : _biometrics(std::make_unique<AppBiometricsChannel>(messenger)),
      _appLock(std::make_unique<AppLockController>(keychain, preferences, clock, *_biometrics))
{
}

// Defaulted here, where both classes are complete, because unique_ptr needs that to delete them.
SecurityServices::~SecurityServices() = default;

} // namespace orbvane
