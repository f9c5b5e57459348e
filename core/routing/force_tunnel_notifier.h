#pragma once

#include "core/routing/routing_state_notifier.h"

#include <QCoroTask>
#include <QStringList>

namespace orbvane {

// Domains and address ranges always sent through the tunnel: the account
// server's list, or the built-in one while that is empty.
class ForceTunnelNotifier : public RoutingStateNotifier<QStringList> {
public:
    explicit ForceTunnelNotifier(RoutingRepository& repository, QObject* parent = nullptr);

    // Stores the server's list and publishes what is now in force.
    QCoro::Task<void> setServerList(QStringList entries);
};

} // namespace orbvane
