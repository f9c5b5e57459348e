/*
 * Waits until the notifier holds a state and returns it, at once if there is one already, or
 * nothing when the limit runs out.
 */
#include "features/screens/first_vpn_status.h"

#include "core/vpn/vpn_status_notifier.h"

#include <QCoroSignal>
#include <QDeadlineTimer>

namespace orbvane {

QCoro::Task<std::optional<VpnState>> firstVpnStatus(VpnStatusNotifier& status, std::chrono::milliseconds limit)
{
    // One deadline spans all rounds: with 500 ms, a signal after 200 leaves 300.
    const QDeadlineTimer deadline(limit);
    while (!status.state()) {
        const auto remaining = std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0));
        if (remaining.count() == 0)
            co_return std::nullopt;
        auto next = qCoro(&status, &NotifierBase::changed, remaining);
        if (!(co_await std::move(next)))
            co_return std::nullopt;
    }
    co_return status.state();
}

} // namespace orbvane
