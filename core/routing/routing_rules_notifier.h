#pragma once

#include "core/models/app_route_rule.h"
#include "core/routing/routing_state_notifier.h"

#include <QCoroTask>
#include <QList>

namespace orbvane {

// The per-app route rules, in stored order. The Russian-app reconcile
// changes the stored rules behind it and then calls rebuild().
class RoutingRulesNotifier : public RoutingStateNotifier<QList<AppRouteRule>> {
public:
    explicit RoutingRulesNotifier(RoutingRepository& repository, QObject* parent = nullptr);

    // The rule replaces every rule of its package and goes last.
    QCoro::Task<void> upsert(AppRouteRule rule);
    // Drops every rule of the package.
    QCoro::Task<void> remove(QString packageName);
};

} // namespace orbvane
