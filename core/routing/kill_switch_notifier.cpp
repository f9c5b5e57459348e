/*
 * Reads the stored flag at construction; set() waits for the write before publishing, so a write
 * that throws leaves the published value alone.
 */
#include "core/routing/kill_switch_notifier.h"

namespace orbvane {

KillSwitchNotifier::KillSwitchNotifier(RoutingRepository& repository, QObject* parent)
    : RoutingStateNotifier(
          repository, [](RoutingRepository& r) { return r.getKillSwitch(); }, parent)
{
}

QCoro::Task<void> KillSwitchNotifier::set(bool flag)
{
    auto stored = repository().setKillSwitch(flag);
    co_await std::move(stored);
    publishStored(flag);
}

} // namespace orbvane
