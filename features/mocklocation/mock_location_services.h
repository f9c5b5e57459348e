#pragma once

#include "features/mocklocation/geocoding_options.h"

#include <memory>

namespace orbvane {

class ActiveMockNotifier;
class GeocodingService;
class HttpClient;
class MockFavoritesNotifier;
class MockLocationController;
class RoutingRepository;
class TimerSource;
class VpnPlatformChannel;

// The location override: where it runs and the favourite places, its
// controller over the runner's channel and the place search. The arguments
// must outlive it.
class MockLocationServices {
public:
    MockLocationServices(VpnPlatformChannel& channel, RoutingRepository& routing, HttpClient& http, TimerSource& timers,
                         GeocodingOptions geocoding);
    ~MockLocationServices();
    MockLocationServices(const MockLocationServices&) = delete;
    MockLocationServices& operator=(const MockLocationServices&) = delete;

    // The place the override runs at, and the favourite places.
    ActiveMockNotifier& activeMock() { return *_activeMock; }
    MockFavoritesNotifier& mockFavorites() { return *_mockFavorites; }
    // Start, stop and reconcile over the runner's channel.
    MockLocationController& mockLocation() { return *_mockLocation; }
    // The place search, at the build's geocoding service.
    GeocodingService& geocoding() { return *_geocoding; }

private:
    // Declared in the order of construction.
    std::unique_ptr<ActiveMockNotifier> _activeMock;
    std::unique_ptr<MockFavoritesNotifier> _mockFavorites;
    std::unique_ptr<MockLocationController> _mockLocation;
    std::unique_ptr<GeocodingService> _geocoding;
};

} // namespace orbvane
