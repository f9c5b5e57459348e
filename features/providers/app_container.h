#pragma once

#include <memory>

namespace orbvane {

class Clock;
class HomeLanProbesNotifier;
class HomeLanSubnetsNotifier;
class HomeRouteServerIdNotifier;
class InternetRouteServerIdsNotifier;
class Keychain;
class MyServerIdsNotifier;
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
    // The published own-server route values; writers reload them after a
    // change through SelfServerRepository.
    MyServerIdsNotifier& myServerIds() { return *_myServerIds; }
    HomeLanSubnetsNotifier& homeLanSubnets() { return *_homeLanSubnets; }
    HomeLanProbesNotifier& homeLanProbes() { return *_homeLanProbes; }
    HomeRouteServerIdNotifier& homeRouteServerId() { return *_homeRouteServerId; }
    InternetRouteServerIdsNotifier& internetRouteServerIds() { return *_internetRouteServerIds; }

private:
    PreferenceStore& _preferences;
    Keychain& _keychain;
    Clock& _clock;
    std::unique_ptr<RoutingRepository> _routing;
    std::unique_ptr<MyServerIdsNotifier> _myServerIds;
    std::unique_ptr<HomeLanSubnetsNotifier> _homeLanSubnets;
    std::unique_ptr<HomeLanProbesNotifier> _homeLanProbes;
    std::unique_ptr<HomeRouteServerIdNotifier> _homeRouteServerId;
    std::unique_ptr<InternetRouteServerIdsNotifier> _internetRouteServerIds;
};

} // namespace orbvane
