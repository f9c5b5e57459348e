/*
 * Publishes the effective Russian domains. The three public methods differ only in the repository
 * write they start; publishAfter() finishes each one.
 */
#include "core/routing/ru_domains_notifier.h"

namespace orbvane {

RuDomainsNotifier::RuDomainsNotifier(RoutingRepository& repository, QObject* parent)
    : RoutingStateNotifier(
          repository, [](RoutingRepository& r) { return r.getEffectiveRuDomains(); }, parent)
{
}

QCoro::Task<void> RuDomainsNotifier::setServerList(QStringList domains)
{
    // Not a coroutine itself: it passes the write's task on and returns the task that ends after
    // publishing.
    return publishAfter(repository().setRuDomainsServer(std::move(domains)));
}

QCoro::Task<void> RuDomainsNotifier::addDomain(QString domain)
{
    return publishAfter(repository().addRuDomain(std::move(domain)));
}

QCoro::Task<void> RuDomainsNotifier::removeDomain(QString domain)
{
    return publishAfter(repository().removeRuDomain(std::move(domain)));
}

// Takes the task by value so that the coroutine frame owns it across the suspension. An exception
// from the write skips publishing.
QCoro::Task<void> RuDomainsNotifier::publishAfter(QCoro::Task<void> stored)
{
    co_await std::move(stored);
    publishStored(repository().getEffectiveRuDomains());
}

} // namespace orbvane
