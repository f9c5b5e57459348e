#include "features/providers/app_container.h"

#include "core/routing/home_lan_probes_notifier.h"
#include "core/routing/home_lan_subnets_notifier.h"
#include "core/routing/home_route_server_id_notifier.h"
#include "core/routing/internet_route_server_ids_notifier.h"
#include "core/routing/my_server_ids_notifier.h"
#include "core/storage/routing_repository.h"

namespace orbvane {

AppContainer::AppContainer(PreferenceStore& preferences, Keychain& keychain, Clock& clock)
    : _preferences(preferences), _keychain(keychain), _clock(clock),
      _routing(std::make_unique<RoutingRepository>(preferences, keychain, clock)),
      _myServerIds(std::make_unique<MyServerIdsNotifier>(preferences, keychain)),
      _homeLanSubnets(std::make_unique<HomeLanSubnetsNotifier>(preferences, keychain)),
      _homeLanProbes(std::make_unique<HomeLanProbesNotifier>(preferences, keychain)),
      _homeRouteServerId(std::make_unique<HomeRouteServerIdNotifier>(preferences, keychain)),
      _internetRouteServerIds(std::make_unique<InternetRouteServerIdsNotifier>(preferences, keychain))
{
}

AppContainer::~AppContainer() = default;

} // namespace orbvane
