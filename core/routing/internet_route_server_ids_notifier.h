#pragma once

#include "core/routing/self_server_state_notifier.h"

namespace orbvane {

// The own servers that also carry internet traffic.
class InternetRouteServerIdsNotifier : public SelfServerStateNotifier<QStringList> {
public:
    InternetRouteServerIdsNotifier(PreferenceStore& preferences, Keychain& keychain, QObject* parent = nullptr);
};

} // namespace orbvane
