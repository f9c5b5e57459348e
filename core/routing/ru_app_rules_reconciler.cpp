/*
 * Gathers the current server ids and the route target, lets the repository rewrite the Russian
 * apps' rules, then refreshes the rules notifier.
 */
#include "core/routing/ru_app_rules_reconciler.h"

#include "core/routing/routing_rules_notifier.h"
#include "core/storage/routing_repository.h"
#include "core/vpn/servers_notifier.h"

#include <QSet>

namespace orbvane {

RuAppRulesReconciler::RuAppRulesReconciler(RoutingRepository& repository, ServersNotifier& servers,
                                           RoutingRulesNotifier& rules)
    : _repository(repository), _servers(servers), _rules(rules)
{
}

QCoro::Task<void> RuAppRulesReconciler::reconcile(QHash<QString, qint64> uids)
{
    QSet<QString> serverIds;
    for (const Server& server : _servers.state())
        serverIds.insert(serverId(server));
    // The target is read from the repository here, so callers must have stored a new one before
    // calling.
    auto stored = _repository.reconcileRuAppRules(_repository.getRuRouteTarget(), serverIds, std::move(uids));
    co_await std::move(stored);
    // The write bypassed the rules notifier, which would otherwise keep publishing the old list.
    _rules.rebuild();
}

} // namespace orbvane
