#include "features/routing/routing_pick_steps.h"

#include "core/routing/default_server_notifier.h"
#include "core/routing/ru_route_target_notifier.h"
#include "core/vpn/server_ids.h"
#include "core/vpn/server_liveness_notifier.h"
#include "core/vpn/vpn_controller.h"

namespace orbvane {
namespace {

bool isRealServerId(const std::optional<QString>& id)
{
    return id && !id->isEmpty() && *id != QLatin1String(kDirectServerId) && !isAutoOrGroupServerId(id);
}

} // namespace

QCoro::Task<void> AppPickSteps::markAlive(QString serverId)
{
    auto marking = _serverLiveness.mark(serverId, false);
    co_await std::move(marking);
}

QCoro::Task<void> AppPickSteps::storeDefaultServer(std::optional<QString> id)
{
    auto storing = _defaultServerId.set(id);
    co_await std::move(storing);
}

QCoro::Task<void> AppPickSteps::storeRuTarget(QString id)
{
    auto storing = _ruRouteTarget.set(id);
    co_await std::move(storing);
}

void AppPickSteps::notifyManualServerPick()
{
    _vpn.notifyManualServerPick();
}

QCoro::Task<void> AppPickSteps::repairIfActive()
{
    auto repairing = _vpn.repairIfActive();
    co_await std::move(repairing);
}

QCoro::Task<void> AppPickSteps::reapplyIfActive()
{
    auto reapplying = _vpn.reapplyIfActive();
    co_await std::move(reapplying);
}

QCoro::Task<void> applyDefaultServerPick(RoutingPickSteps& steps, std::optional<QString> id)
{
    if (isRealServerId(id)) {
        auto marking = steps.markAlive(*id);
        co_await std::move(marking);
    }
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
    auto storing = steps.storeRuTarget(id.value_or(QLatin1String(kDirectServerId)));
    co_await std::move(storing);
    auto reapplying = steps.reapplyIfActive();
    co_await std::move(reapplying);
}

} // namespace orbvane
