#pragma once

#include "core/models/mock_location.h"

#include <QCoroTask>

namespace orbvane {

class ActiveMockNotifier;
class RoutingRepository;
class VpnPlatformChannel;

// The app's side of the location override: the runner does the work over
// "orbvane/vpn" (availability, start, stop, whether one runs); this keeps
// the running place in ActiveMockNotifier in step with what it reports.
// Platform failures read as false or are swallowed; failures of the
// preference store pass on. Lives on the event loop, as long as its parts.
class MockLocationController {
public:
    MockLocationController(VpnPlatformChannel& channel, RoutingRepository& repository, ActiveMockNotifier& active);

    // Whether the platform offers an override provider.
    QCoro::Task<bool> isAvailable();
    // Starts the override at LOCATION; stores and publishes it only when the
    // platform answered true. Returns the platform's answer.
    QCoro::Task<bool> start(MockLocation location);
    // Stops the override (a platform failure is ignored), then forgets the
    // place.
    QCoro::Task<void> stop();
    // Asks the platform to show its developer settings, where the user picks
    // the override provider.
    QCoro::Task<void> openDevSettings();
    // Makes the stored and published place agree with what the platform
    // runs, after re-reading the preference file (another process may have
    // written it). Returns whether an override runs.
    QCoro::Task<bool> reconcile();

private:
    VpnPlatformChannel& _channel;
    RoutingRepository& _repository;
    ActiveMockNotifier& _active;
};

} // namespace orbvane
