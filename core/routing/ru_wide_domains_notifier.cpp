/*
 * Publishes the wide-domains flag, read at construction and replaced by set().
 */
#include "core/routing/ru_wide_domains_notifier.h"

namespace orbvane {

RuWideDomainsNotifier::RuWideDomainsNotifier(RoutingRepository& repository, QObject* parent)
    : RoutingStateNotifier(
          repository, [](RoutingRepository& r) { return r.getRuWideDomains(); }, parent)
{
}

QCoro::Task<void> RuWideDomainsNotifier::set(bool flag)
{
    auto stored = repository().setRuWideDomains(flag);
    co_await std::move(stored);
    // Reached only once the write has finished, so an exception from it keeps the old flag
    // published.
    publishStored(flag);
}

} // namespace orbvane
