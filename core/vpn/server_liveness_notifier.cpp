#include "core/vpn/server_liveness_notifier.h"

#include "core/storage/routing_repository.h"

namespace orbvane {

ServerLivenessNotifier::ServerLivenessNotifier(RoutingRepository& routing, QObject* parent)
    : QObject(parent), _routing(routing), _dead(routing.getDeadServerIds())
{
}

void ServerLivenessNotifier::reload()
{
    _dead = _routing.getDeadServerIds();
    emit changed();
}

QCoro::Task<void> ServerLivenessNotifier::mark(QString serverId, bool dead)
{
    if (serverId.isEmpty())
        co_return;
    co_await _routing.setServerDead(std::move(serverId), dead);
    reload();
}

} // namespace orbvane
