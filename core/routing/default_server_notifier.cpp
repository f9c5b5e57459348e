/*
 * Writes the chosen id to the repository and waits before publishing, so an id whose write throws
 * is not announced.
 */
#include "core/routing/default_server_notifier.h"

namespace orbvane {

DefaultServerNotifier::DefaultServerNotifier(RoutingRepository& repository, QObject* parent)
    : RoutingStateNotifier(
          repository, [](RoutingRepository& r) { return r.getDefaultServerId(); }, parent)
{
}

QCoro::Task<void> DefaultServerNotifier::set(std::optional<QString> id)
{
    // Not moved, because id is published afterwards.
    auto stored = repository().setDefaultServerId(id);
    co_await std::move(stored);
    publishStored(id);
}

} // namespace orbvane
