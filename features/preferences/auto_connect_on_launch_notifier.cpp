/*
 * Keeps the published switch in step with the active slot's stored value. The constructor reads it
 * once and again on each slot change, while set() and enableExclusive() write first and publish
 * afterwards.
 */
#include "features/preferences/auto_connect_on_launch_notifier.h"

#include "core/app/active_slot_id_notifier.h"
#include "core/storage/routing_repository.h"

namespace orbvane {

AutoConnectOnLaunchNotifier::AutoConnectOnLaunchNotifier(RoutingRepository& repository,
                                                         ActiveSlotIdNotifier& activeSlotId, QObject* parent)
    : ValueNotifier(repository.getAutoConnectOnLaunch(), parent), _repository(repository)
{
    // Passing this as the context ends the connection when the notifier is destroyed.
    connect(&activeSlotId, &NotifierBase::changed, this, [this] { publish(_repository.getAutoConnectOnLaunch()); });
}

QCoro::Task<void> AutoConnectOnLaunchNotifier::set()
{
    auto storing = _repository.disableAutoConnectOnLaunch();
    co_await storing;
    // Reached only after the write succeeds; an exception from it leaves the published value
    // alone.
    publish(false);
}

QCoro::Task<QStringList> AutoConnectOnLaunchNotifier::enableExclusive()
{
    auto storing = _repository.enableAutoConnectOnLaunchExclusive();
    QStringList switchedOff = co_await storing;
    publish(true);
    co_return switchedOff;
}

} // namespace orbvane
