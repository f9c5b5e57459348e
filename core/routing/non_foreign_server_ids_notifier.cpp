/*
 * Selects the non-foreign list for the base's set logic, which stores each added or removed id
 * before publishing.
 */
#include "core/routing/non_foreign_server_ids_notifier.h"

namespace orbvane {

NonForeignServerIdsNotifier::NonForeignServerIdsNotifier(RoutingRepository& repository, QObject* parent)
    : ServerIdSetNotifier(repository, &RoutingLists::getNonForeignServerIds, &RoutingLists::addNonForeignServerId,
                          &RoutingLists::removeNonForeignServerId, parent)
{
}

} // namespace orbvane
