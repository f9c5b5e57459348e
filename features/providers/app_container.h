#pragma once

namespace orbvane {

class Clock;
class CoreServices;
class HomeLanProbesNotifier;
class HomeLanSubnetsNotifier;
class HomeRouteServerIdNotifier;
class InternetRouteServerIdsNotifier;
class Keychain;
class MyServerIdsNotifier;
class PreferenceStore;
class RoutingRepository;

// What the screens are built over: the app library's services and, as
// screens arrive, the state only the UI keeps. Holds no service of its own:
// each accessor hands out the one in CoreServices.
class AppContainer {
public:
    // `core` must outlive the container.
    explicit AppContainer(CoreServices& core);
    ~AppContainer();
    AppContainer(const AppContainer&) = delete;
    AppContainer& operator=(const AppContainer&) = delete;

    CoreServices& core() { return _core; }

    PreferenceStore& preferences();
    Keychain& keychain();
    Clock& clock();
    RoutingRepository& routing();
    MyServerIdsNotifier& myServerIds();
    HomeLanSubnetsNotifier& homeLanSubnets();
    HomeLanProbesNotifier& homeLanProbes();
    HomeRouteServerIdNotifier& homeRouteServerId();
    InternetRouteServerIdsNotifier& internetRouteServerIds();

private:
    CoreServices& _core;
};

} // namespace orbvane
