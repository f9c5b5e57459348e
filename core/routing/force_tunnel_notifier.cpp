/*
 * Publishes the force-tunnel list in force, read from the repository at construction and again
 * after each new server list is stored.
 */
#include "core/routing/force_tunnel_notifier.h"

namespace orbvane {

ForceTunnelNotifier::ForceTunnelNotifier(RoutingRepository& repository, QObject* parent)
    : RoutingStateNotifier(
          repository, [](RoutingRepository& r) { return r.getForceTunnel(); }, parent)
{
}

QCoro::Task<void> ForceTunnelNotifier::setServerList(QStringList entries)
{
    auto stored = repository().setForceTunnelServer(std::move(entries));
    co_await std::move(stored);
    // Read back instead of publishing `entries`: an empty server list puts the built-in one in
    // force.
    publishStored(repository().getForceTunnel());
}

} // namespace orbvane
