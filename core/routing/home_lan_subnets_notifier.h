#pragma once

#include "core/routing/self_server_state_notifier.h"
#include "core/storage/self_server_repository.h"

namespace orbvane {

// Own server id to its home-LAN subnet (CIDR), in stored order.
class HomeLanSubnetsNotifier : public SelfServerStateNotifier {
public:
    HomeLanSubnetsNotifier(PreferenceStore& preferences, Keychain& keychain, QObject* parent = nullptr);

    const ServerIdEntries& state() const { return _state; }
    // Reads the store again and publishes the value.
    void reload();

private:
    ServerIdEntries _state;
};

} // namespace orbvane
