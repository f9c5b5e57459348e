#include "features/providers/app_container.h"

namespace orbvane {

AppContainer::AppContainer(PreferenceStore& preferences, Keychain& keychain, Clock& clock)
    : _preferences(preferences), _keychain(keychain), _clock(clock)
{
}

AppContainer::~AppContainer() = default;

} // namespace orbvane
