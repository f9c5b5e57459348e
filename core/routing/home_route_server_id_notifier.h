#pragma once

#include "core/routing/self_server_state_notifier.h"
#include "core/storage/self_server_repository.h"

namespace orbvane {

// The own server that carries the home-LAN route, if any.
class HomeRouteServerIdNotifier : public SelfServerStateNotifier {
public:
    HomeRouteServerIdNotifier(PreferenceStore& preferences, Keychain& keychain, QObject* parent = nullptr);

    const std::optional<QString>& state() const { return _state; }
    // Reads the store again and publishes the value.
    void reload();

private:
    std::optional<QString> _state;
};

} // namespace orbvane
