#pragma once

#include "core/routing/routing_state_notifier.h"

#include <QCoroTask>

namespace orbvane {

// The kill-switch setting. The settings screen shows and changes it; nothing
// else in the app acts on it.
class KillSwitchNotifier : public RoutingStateNotifier<bool> {
public:
    explicit KillSwitchNotifier(RoutingRepository& repository, QObject* parent = nullptr);

    QCoro::Task<void> set(bool flag);
};

} // namespace orbvane
