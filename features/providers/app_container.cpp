#include "features/providers/app_container.h"

#include "core/app/core_services.h"

namespace orbvane {

AppContainer::AppContainer(CoreServices& core) : _core(core) {}

AppContainer::~AppContainer() = default;

PreferenceStore& AppContainer::preferences()
{
    return _core.preferences();
}

Keychain& AppContainer::keychain()
{
    return _core.keychain();
}

Clock& AppContainer::clock()
{
    return _core.clock();
}

RoutingRepository& AppContainer::routing()
{
    return _core.routing();
}

MyServerIdsNotifier& AppContainer::myServerIds()
{
    return _core.myServerIds();
}

HomeLanSubnetsNotifier& AppContainer::homeLanSubnets()
{
    return _core.homeLanSubnets();
}

HomeLanProbesNotifier& AppContainer::homeLanProbes()
{
    return _core.homeLanProbes();
}

HomeRouteServerIdNotifier& AppContainer::homeRouteServerId()
{
    return _core.homeRouteServerId();
}

InternetRouteServerIdsNotifier& AppContainer::internetRouteServerIds()
{
    return _core.internetRouteServerIds();
}

} // namespace orbvane
