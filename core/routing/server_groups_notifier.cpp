/*
 * Publishes the server-to-group map, reading it whole from the repository at construction and
 * after each change.
 */
#include "core/routing/server_groups_notifier.h"

namespace orbvane {

ServerGroupsNotifier::ServerGroupsNotifier(RoutingRepository& repository, QObject* parent)
    : RoutingStateNotifier(
          repository, [](RoutingRepository& r) { return r.getServerGroups(); }, parent)
{
}

QCoro::Task<void> ServerGroupsNotifier::set(QString serverId, QString group)
{
    auto stored = repository().setServerGroup(std::move(serverId), std::move(group));
    co_await std::move(stored);
    // Read back because the repository trims the name and a blank one removes the entry.
    publishStored(repository().getServerGroups());
}

} // namespace orbvane
