#pragma once

#include "core/routing/self_server_state_notifier.h"
#include "core/storage/self_server_repository.h"

namespace orbvane {

// The own servers that also carry internet traffic.
class InternetRouteServerIdsNotifier : public SelfServerStateNotifier {
public:
    InternetRouteServerIdsNotifier(PreferenceStore& preferences, Keychain& keychain, QObject* parent = nullptr);

    const QStringList& state() const { return _state; }
    // Reads the store again and publishes the value.
    void reload();

private:
    QStringList _state;
};

} // namespace orbvane
