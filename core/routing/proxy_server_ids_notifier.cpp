/*
 * Ties the base's read, add and remove steps to the proxy-server list, so all three work on one
 * list.
 */
#include "core/routing/proxy_server_ids_notifier.h"

namespace orbvane {

ProxyServerIdsNotifier::ProxyServerIdsNotifier(RoutingRepository& repository, QObject* parent)
    : ServerIdSetNotifier(repository, &RoutingLists::getProxyServerIds, &RoutingLists::addProxyServerId,
                          &RoutingLists::removeProxyServerId, parent)
{
}

} // namespace orbvane
