#pragma once

#include "core/routing/self_server_state_notifier.h"
#include "core/storage/self_server_repository.h"

namespace orbvane {

// The ids of the servers marked as the user's own.
class MyServerIdsNotifier : public SelfServerStateNotifier {
public:
    MyServerIdsNotifier(PreferenceStore& preferences, Keychain& keychain, QObject* parent = nullptr);

    const QStringList& state() const { return _state; }
    // Reads the store again and publishes the value.
    void reload();

private:
    QStringList _state;
};

} // namespace orbvane
