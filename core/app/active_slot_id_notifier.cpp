/*
 * Seeds the notifier with the repository's current client id and publishes a fresh read of it on
 * each invalidate() call.
 */
#include "core/app/active_slot_id_notifier.h"

#include "core/storage/routing_repository.h"

namespace orbvane {

ActiveSlotIdNotifier::ActiveSlotIdNotifier(RoutingRepository& repository, QObject* parent)
    : ValueNotifier(repository.getOrCreateClientId(), parent), _repository(repository)
{
}

void ActiveSlotIdNotifier::invalidate()
{
    publish(_repository.getOrCreateClientId());
}

} // namespace orbvane
