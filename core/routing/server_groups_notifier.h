#pragma once

#include "core/routing/routing_state_notifier.h"

#include <QCoroTask>
#include <QMap>
#include <QString>

namespace orbvane {

// Server id to the name of the group it belongs to.
class ServerGroupsNotifier : public RoutingStateNotifier<QMap<QString, QString>> {
public:
    explicit ServerGroupsNotifier(RoutingRepository& repository, QObject* parent = nullptr);

    // The group is trimmed; a blank one takes the server out of its group.
    QCoro::Task<void> set(QString serverId, QString group);
};

} // namespace orbvane
