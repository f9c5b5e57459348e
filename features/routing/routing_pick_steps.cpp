/*
 * Carries out a server pick as a fixed series of awaited steps behind the RoutingPickSteps
 * interface. The step methods forward to the container's services, and the two free functions
 * decide which steps run and in what order. Each step finishes before the next begins, and an
 * exception ends the series, leaving the earlier steps done.
 */
#include "features/routing/routing_pick_steps.h"

#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/routing/default_server_notifier.h"
#include "core/routing/ru_route_target_notifier.h"
#include "core/vpn/server_ids.h"
#include "core/vpn/server_liveness_notifier.h"
#include "core/vpn/vpn_controller.h"
#include "features/container/app_container.h"

namespace orbvane {
namespace {

// False for no id, an empty id, the direct route and automatic or group ids, none of which stands
// for a single server with a dead mark to clear. When it is true the id holds a value and may be
// dereferenced.
bool isRealServerId(const std::optional<QString>& id)
{
    return id && !id->isEmpty() && *id != QLatin1String(kDirectServerId) && !isAutoOrGroupServerId(id);
}

} // namespace

QCoro::Task<void> ContainerPickSteps::markAlive(QString serverId)
{
    auto marking = _container.core().serverLiveness().mark(serverId, false);
    co_await std::move(marking);
}

QCoro::Task<void> ContainerPickSteps::storeDefaultServer(std::optional<QString> id)
{
    auto storing = _container.graph().defaultServerId().set(id);
    co_await std::move(storing);
}

QCoro::Task<void> ContainerPickSteps::storeRuTarget(QString id)
{
    auto storing = _container.graph().ruRouteTarget().set(id);
    co_await std::move(storing);
}

void ContainerPickSteps::notifyManualServerPick()
{
    _container.graph().vpnController().notifyManualServerPick();
}

QCoro::Task<void> ContainerPickSteps::repairIfActive()
{
    auto repairing = _container.graph().vpnController().repairIfActive();
    co_await std::move(repairing);
}

QCoro::Task<void> ContainerPickSteps::reapplyIfActive()
{
    auto reapplying = _container.graph().vpnController().reapplyIfActive();
    co_await std::move(reapplying);
}

QCoro::Task<void> applyDefaultServerPick(RoutingPickSteps& steps, std::optional<QString> id)
{
    if (isRealServerId(id)) {
        auto marking = steps.markAlive(*id);
        co_await std::move(marking);
    }
    // The new default is stored before the controller hears of the pick. If storing fails, neither
    // the notice nor the repair happens.
    auto storing = steps.storeDefaultServer(id);
    co_await std::move(storing);
    steps.notifyManualServerPick();
    auto repairing = steps.repairIfActive();
    co_await std::move(repairing);
}

QCoro::Task<void> applyRuTargetPick(RoutingPickSteps& steps, std::optional<QString> id)
{
    if (isRealServerId(id)) {
        auto marking = steps.markAlive(*id);
        co_await std::move(marking);
    }
    // No id becomes the direct route, so the target is always given a string. An id that is
    // present but empty is passed on as it is.
    auto storing = steps.storeRuTarget(id.value_or(QLatin1String(kDirectServerId)));
    co_await std::move(storing);
    // Runs after the target is stored. Unlike the default server's pick, this one sends no
    // manual-pick notice and re-applies instead of repairing.
    auto reapplying = steps.reapplyIfActive();
    co_await std::move(reapplying);
}

} // namespace orbvane
