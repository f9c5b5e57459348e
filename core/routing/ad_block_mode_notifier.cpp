/*
 * Writes the mode to the repository and publishes it only after that finishes, so a write that
 * throws leaves the published mode unchanged.
 */
#include "core/routing/ad_block_mode_notifier.h"

namespace orbvane {

AdBlockModeNotifier::AdBlockModeNotifier(RoutingRepository& repository, QObject* parent)
    : RoutingStateNotifier(
          repository, [](RoutingRepository& r) { return r.getAdBlockMode(); }, parent)
{
}

QCoro::Task<void> AdBlockModeNotifier::set(AdBlockMode mode)
{
    auto stored = repository().setAdBlockMode(mode);
    co_await std::move(stored);
    publishStored(mode);
}

} // namespace orbvane
