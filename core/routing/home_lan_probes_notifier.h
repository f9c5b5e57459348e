#pragma once

#include "core/routing/self_server_state_notifier.h"

namespace orbvane {

// Own server id to its home-LAN probe address ("ip:port"), in stored order.
class HomeLanProbesNotifier : public SelfServerStateNotifier<ServerIdEntries> {
public:
    HomeLanProbesNotifier(PreferenceStore& preferences, Keychain& keychain, QObject* parent = nullptr);
};

} // namespace orbvane
