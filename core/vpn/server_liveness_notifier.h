#pragma once

#include "core/util/value_notifier.h"

#include <QCoroTask>
#include <QStringList>

namespace orbvane {

class RoutingRepository;

// The ids of servers recently found dead, in stored order. A dead mark
// expires by itself after 30 minutes, but the published set changes only on
// mark() or reload().
class ServerLivenessNotifier : public ValueNotifier<QStringList> {
public:
    explicit ServerLivenessNotifier(RoutingRepository& routing, QObject* parent = nullptr);

    void reload();
    // Records the server as dead or alive and republishes the set; an
    // empty id does nothing.
    QCoro::Task<void> mark(QString serverId, bool dead);

private:
    RoutingRepository& _routing;
};

} // namespace orbvane
