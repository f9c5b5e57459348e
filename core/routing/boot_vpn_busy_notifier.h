#pragma once

#include "core/util/value_notifier.h"

namespace orbvane {

// Set by the settings screen while it switches the boot VPN, so the switch
// shows it is busy. Not stored.
class BootVpnBusyNotifier : public ValueNotifier<bool> {
public:
    explicit BootVpnBusyNotifier(QObject* parent = nullptr);

    void set(bool busy);
};

} // namespace orbvane
