#pragma once

#include "core/routing/self_server_state_notifier.h"

namespace orbvane {

// Own server id to its home-LAN subnet (CIDR), in stored order.
class HomeLanSubnetsNotifier : public SelfServerStateNotifier<ServerIdEntries> {
public:
    HomeLanSubnetsNotifier(PreferenceStore& preferences, Keychain& keychain, QObject* parent = nullptr);
};

} // namespace orbvane
