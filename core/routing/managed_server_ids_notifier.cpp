/*
 * Hands the base three members for the managed list: one fills the set, two store an added or
 * removed id.
 */
#include "core/routing/managed_server_ids_notifier.h"

namespace orbvane {

ManagedServerIdsNotifier::ManagedServerIdsNotifier(RoutingRepository& repository, QObject* parent)
    : ServerIdSetNotifier(repository, &RoutingLists::getManagedServerIds, &RoutingLists::addManagedServerId,
                          &RoutingLists::removeManagedServerId, parent)
{
}

} // namespace orbvane
