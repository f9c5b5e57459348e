#pragma once

#include "core/routing/routing_state_notifier.h"

#include <QCoroTask>
#include <QStringList>

namespace orbvane {

// The effective Russian domain list: the account server's, plus the user's
// additions, minus the user's removals.
class RuDomainsNotifier : public RoutingStateNotifier<QStringList> {
public:
    explicit RuDomainsNotifier(RoutingRepository& repository, QObject* parent = nullptr);

    QCoro::Task<void> setServerList(QStringList domains);
    QCoro::Task<void> addDomain(QString domain);
    QCoro::Task<void> removeDomain(QString domain);

private:
    QCoro::Task<void> publishAfter(QCoro::Task<void> stored);
};

} // namespace orbvane
