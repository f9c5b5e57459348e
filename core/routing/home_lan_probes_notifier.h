#pragma once

#include "core/routing/self_server_state_notifier.h"
#include "core/storage/self_server_repository.h"

namespace orbvane {

// Own server id to its home-LAN probe address ("ip:port"), in stored order.
class HomeLanProbesNotifier : public SelfServerStateNotifier {
public:
    HomeLanProbesNotifier(PreferenceStore& preferences, Keychain& keychain, QObject* parent = nullptr);

    const ServerIdEntries& state() const { return _state; }
    // Reads the store again and publishes the value.
    void reload();

private:
    ServerIdEntries _state;
};

} // namespace orbvane
