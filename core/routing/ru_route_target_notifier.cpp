/*
 * Holds the Russian route target and has the app rules rebuilt whenever it is set.
 */
#include "core/routing/ru_route_target_notifier.h"

#include "core/routing/ru_app_rules_reconciler.h"

namespace orbvane {

RuRouteTargetNotifier::RuRouteTargetNotifier(RoutingRepository& repository, RuAppRulesReconciler& reconciler,
                                             QObject* parent)
    : RoutingStateNotifier(
          repository, [](RoutingRepository& r) { return r.getRuRouteTarget(); }, parent),
      _reconciler(reconciler)
{
}

QCoro::Task<void> RuRouteTargetNotifier::set(QString target)
{
    auto stored = repository().setRuRouteTarget(target);
    co_await std::move(stored);
    // The target is published before the rules follow, so listeners may briefly see the old rules,
    // and a reconcile that throws leaves the new target in force.
    publishStored(target);
    auto reconciled = _reconciler.reconcile();
    co_await std::move(reconciled);
}

} // namespace orbvane
