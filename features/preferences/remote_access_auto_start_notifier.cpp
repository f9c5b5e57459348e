/*
 * Publishes the active slot's stored switch, read at construction and again on each slot change.
 * set() writes through the repository and publishes only once that has finished.
 */
#include "features/preferences/remote_access_auto_start_notifier.h"

#include "core/app/active_slot_id_notifier.h"
#include "core/storage/routing_repository.h"

namespace orbvane {

RemoteAccessAutoStartNotifier::RemoteAccessAutoStartNotifier(RoutingRepository& repository,
                                                             ActiveSlotIdNotifier& activeSlotId, QObject* parent)
    : ValueNotifier(repository.getRemoteAccessAutoStart(), parent), _repository(repository)
{
    // The stored value is read inside the handler, so it is the one in force after the change.
    connect(&activeSlotId, &NotifierBase::changed, this, [this] { publish(_repository.getRemoteAccessAutoStart()); });
}

QCoro::Task<void> RemoteAccessAutoStartNotifier::set(bool value)
{
    auto storing = _repository.setRemoteAccessAutoStart(value);
    co_await storing;
    publish(value);
}

} // namespace orbvane
