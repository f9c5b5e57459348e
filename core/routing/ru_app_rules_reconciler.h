#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>

namespace orbvane {

class RoutingRepository;
class RoutingRulesNotifier;
class ServersNotifier;

// Makes the route rules of the Russian apps follow the Russian route
// target: direct, or through the target server when it is one of the
// stored servers; rules it made earlier go when the target is automatic or
// a group, or the app no longer counts. The route target and the lists are
// read when it runs. Shared by the route-target and Russian-app notifiers.
class RuAppRulesReconciler {
public:
    RuAppRulesReconciler(RoutingRepository& repository, ServersNotifier& servers, RoutingRulesNotifier& rules);

    // Stores the reconciled rules, then has the rules notifier read them.
    // `uids` gives the uid of a rule it makes (0 when not listed).
    QCoro::Task<void> reconcile(QHash<QString, qint64> uids = {});

private:
    RoutingRepository& _repository;
    ServersNotifier& _servers;
    RoutingRulesNotifier& _rules;
};

} // namespace orbvane
