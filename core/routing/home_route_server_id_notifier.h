#pragma once

#include "core/routing/self_server_state_notifier.h"

namespace orbvane {

// The own server that carries the home-LAN route, if any.
class HomeRouteServerIdNotifier : public SelfServerStateNotifier<std::optional<QString>> {
public:
    HomeRouteServerIdNotifier(PreferenceStore& preferences, Keychain& keychain, QObject* parent = nullptr);
};

} // namespace orbvane
