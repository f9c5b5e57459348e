#pragma once

#include "core/routing/routing_state_notifier.h"

#include <QCoroTask>
#include <QString>

namespace orbvane {

class RuAppRulesReconciler;

// Where Russian domains and apps go: "__direct__", an automatic or group id,
// or a server id.
class RuRouteTargetNotifier : public RoutingStateNotifier<QString> {
public:
    RuRouteTargetNotifier(RoutingRepository& repository, RuAppRulesReconciler& reconciler, QObject* parent = nullptr);

    // Stores and publishes the target, then makes the Russian apps' rules
    // follow it.
    QCoro::Task<void> set(QString target);

private:
    RuAppRulesReconciler& _reconciler;
};

} // namespace orbvane
