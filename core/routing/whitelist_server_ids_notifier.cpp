/*
 * Binds the shared id-set notifier to the repository's whitelist reader, adder and remover;
 * storing and publishing come from the base.
 */
#include "core/routing/whitelist_server_ids_notifier.h"

namespace orbvane {

WhitelistServerIdsNotifier::WhitelistServerIdsNotifier(RoutingRepository& repository, QObject* parent)
    : ServerIdSetNotifier(repository, &RoutingLists::getWhitelistServerIds, &RoutingLists::addWhitelistServerId,
                          &RoutingLists::removeWhitelistServerId, parent)
{
}

} // namespace orbvane
