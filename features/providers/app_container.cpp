#include "features/providers/app_container.h"

#include "core/storage/routing_repository.h"

namespace orbvane {

AppContainer::AppContainer(PreferenceStore& preferences, Keychain& keychain, Clock& clock)
    : _preferences(preferences), _keychain(keychain), _clock(clock),
      _routing(std::make_unique<RoutingRepository>(preferences, keychain, clock))
{
}

AppContainer::~AppContainer() = default;

} // namespace orbvane
