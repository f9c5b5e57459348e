/*
 * Keeps the published rules equal to the stored ones: each change goes to the repository, and the
 * list its task returns is published.
 */
#include "core/routing/routing_rules_notifier.h"

namespace orbvane {

RoutingRulesNotifier::RoutingRulesNotifier(RoutingRepository& repository, QObject* parent)
    : RoutingStateNotifier(
          repository, [](RoutingRepository& r) { return r.getRules(); }, parent)
{
}

QCoro::Task<void> RoutingRulesNotifier::upsert(AppRouteRule rule)
{
    auto stored = repository().upsertRule(std::move(rule));
    // The awaited result is the whole rule list after the change, so no second read is needed.
    publishStored(co_await std::move(stored));
}

QCoro::Task<void> RoutingRulesNotifier::remove(QString packageName)
{
    auto stored = repository().removeRule(std::move(packageName));
    publishStored(co_await std::move(stored));
}

} // namespace orbvane
