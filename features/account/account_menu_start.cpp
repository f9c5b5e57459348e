/*
 * Merges duplicate slots and, when one was dropped and the owner still exists, sets the active
 * slot and runs the refresh hooks.
 */
#include "features/account/account_menu_start.h"

#include "core/storage/routing_repository.h"

namespace orbvane {

AccountMenuStart::AccountMenuStart(RoutingRepository& routing, Hooks hooks)
    : _routing(routing), _hooks(std::move(hooks))
{
}

QCoro::Task<bool> AccountMenuStart::afterFirstFrame(QPointer<QObject> button)
{
    if (!button)
        co_return false;
    auto merging = _routing.dedupeSlots();
    const bool dropped = co_await merging;
    // The hooks belong to the owner, so they are not touched once it is gone; the result still
    // says whether a slot was dropped.
    if (!dropped || !button)
        co_return dropped;
    // The id is read after the merge, which may have changed the active slot, and is set before
    // the refresh that depends on it.
    _hooks.setActiveSlot(_routing.getOrCreateClientId());
    invalidate(button);
    co_return true;
}

void AccountMenuStart::invalidate(const QPointer<QObject>& button)
{
    // Each hook must be set: calling an empty std::function throws. The rebuild comes last, after
    // the invalidations.
    _hooks.invalidateWebDavClients();
    _hooks.invalidateActiveAccount();
    _hooks.invalidateDeviceStatus();
    if (button)
        _hooks.rebuild();
}

} // namespace orbvane
