#pragma once

#include "core/routing/self_server_state_notifier.h"

namespace orbvane {

// The ids of the servers marked as the user's own.
class MyServerIdsNotifier : public SelfServerStateNotifier<QStringList> {
public:
    MyServerIdsNotifier(PreferenceStore& preferences, Keychain& keychain, QObject* parent = nullptr);
};

} // namespace orbvane
