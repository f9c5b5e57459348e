/*
 * Repeats a check on a periodic timer, one run at a time. start() arms the timer, each tick awaits
 * the check, and stop() lets the timer go without cancelling a check under way.
 */
#include "core/network/update_recheck_service.h"

#include "core/diagnostics/error_reporter.h"
#include "core/util/log_categories.h"

#include <exception>

namespace orbvane {

UpdateRecheckService::UpdateRecheckService(TimerSource& timers, Check check) : _timers(timers), _check(std::move(check))
{
}

void UpdateRecheckService::start()
{
    if (_timer)
        return;
    _timer = _timers.periodic(kIntervalMs, [this] { ErrorReporter::runDetached(tick()); });
}

void UpdateRecheckService::stop()
{
    _timer.reset();
}

QCoro::Task<void> UpdateRecheckService::tick()
{
    // Ticks can overlap because the check suspends while it waits.
    if (_running)
        co_return;
    _running = true;
    // Catching here lets a failed check still reach the reset of _running, without which later
    // ticks would be dropped.
    try {
        auto checking = _check();
        co_await checking;
    } catch (const std::exception& error) {
        qCInfo(lcNet).noquote() << "update re-check failed:" << error.what();
    }
    _running = false;
}

} // namespace orbvane
