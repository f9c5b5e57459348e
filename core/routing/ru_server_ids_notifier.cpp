/*
 * Points the base's reader and both writers at the Russian-server list; mixing lists would make
 * published and stored ids diverge.
 */
#include "core/routing/ru_server_ids_notifier.h"

namespace orbvane {

RuServerIdsNotifier::RuServerIdsNotifier(RoutingRepository& repository, QObject* parent)
    : ServerIdSetNotifier(repository, &RoutingLists::getRuServerIds, &RoutingLists::addRuServerId,
                          &RoutingLists::removeRuServerId, parent)
{
}

} // namespace orbvane
