/*
 * Builds the four objects behind the location override and owns them until the holder goes.
 */
#include "features/mocklocation/mock_location_services.h"

#include "features/mocklocation/active_mock_notifier.h"
#include "features/mocklocation/geocoding_service.h"
#include "features/mocklocation/mock_favorites_notifier.h"
#include "features/mocklocation/mock_location_controller.h"

namespace orbvane {

// The controller's constructor takes *_activeMock, so that member has to be built, and so
// declared, before _mockLocation.
MockLocationServices::MockLocationServices(VpnPlatformChannel& channel, RoutingRepository& routing, HttpClient& http,
                                           TimerSource& timers, GeocodingOptions geocoding)
    : _activeMock(std::make_unique<ActiveMockNotifier>(routing)),
      _mockFavorites(std::make_unique<MockFavoritesNotifier>(routing)),
      _mockLocation(std::make_unique<MockLocationController>(channel, routing, *_activeMock)),
      _geocoding(std::make_unique<GeocodingService>(http, timers, std::move(geocoding)))
{
}

// Defaulted here and not in the header, because unique_ptr can only delete a complete type.
MockLocationServices::~MockLocationServices() = default;

} // namespace orbvane
