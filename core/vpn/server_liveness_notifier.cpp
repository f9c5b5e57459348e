/*
 * Publishes the stored list of dead servers and writes new marks to the store.
 */
#include "core/vpn/server_liveness_notifier.h"

#include "core/storage/routing_repository.h"

namespace orbvane {

ServerLivenessNotifier::ServerLivenessNotifier(RoutingRepository& routing, QObject* parent)
    : ValueNotifier(routing.getDeadServerIds(), parent), _routing(routing)
{
}

void ServerLivenessNotifier::reload()
{
    publish(_routing.getDeadServerIds());
}

QCoro::Task<void> ServerLivenessNotifier::mark(QString serverId, bool dead)
{
    if (serverId.isEmpty())
        co_return;
    co_await _routing.setServerDead(std::move(serverId), dead);
    // Runs after the write has finished, so the set read back includes the new mark.
    reload();
}

} // namespace orbvane
