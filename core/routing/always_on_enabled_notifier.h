#pragma once

#include "core/util/value_notifier.h"

namespace orbvane {

// Whether the system's always-on VPN setting allows this app. The desktop
// has no such setting: it is always true and no platform call is made. The
// home screen refreshes it when the app returns to the foreground.
class AlwaysOnEnabledNotifier : public ValueNotifier<bool> {
public:
    explicit AlwaysOnEnabledNotifier(QObject* parent = nullptr);

    void refresh();
};

} // namespace orbvane
