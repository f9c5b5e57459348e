#pragma once

#include "core/routing/self_server_state_notifier.h"

namespace orbvane {

// One own server's stored autostart flag (false when absent). The
// controller that writes the flag reloads it.
class SelfServerAutostartNotifier : public SelfServerStateNotifier<bool> {
public:
    SelfServerAutostartNotifier(PreferenceStore& preferences, Keychain& keychain, Reader reader,
                                QObject* parent = nullptr);
};

} // namespace orbvane
