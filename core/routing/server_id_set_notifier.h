#pragma once

#include "core/routing/routing_state_notifier.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

namespace orbvane {

// The shape the five server-id sets share (managed, Russian, non-foreign,
// whitelist, proxy): each stored as a list by the repository, published as
// a set.
class ServerIdSetNotifier : public RoutingStateNotifier<QSet<QString>> {
public:
    // Store, then publish a new set with the id added or taken out.
    QCoro::Task<void> add(QString id);
    QCoro::Task<void> remove(QString id);

protected:
    using Reader = QStringList (RoutingLists::*)();
    using Writer = QCoro::Task<void> (RoutingLists::*)(QString);

    ServerIdSetNotifier(RoutingRepository& repository, Reader read, Writer add, Writer remove, QObject* parent);

private:
    Writer _add;
    Writer _remove;
};

} // namespace orbvane
