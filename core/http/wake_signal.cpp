/*
 * Hands a wake to one waiting coroutine through the event loop, or keeps it as a flag.
 */
#include "core/http/wake_signal.h"

#include <QMetaObject>

namespace orbvane {

bool WakeSignal::Awaiter::await_ready() const noexcept
{
    if (!_signal->_pending)
        return false;
    _signal->_pending = false;
    return true;
}

void WakeSignal::Awaiter::await_suspend(std::coroutine_handle<> handle) noexcept
{
    _signal->_waiter = handle;
}

void WakeSignal::wake()
{
    if (!_waiter) {
        _pending = true;
        return;
    }
    auto handle = _waiter;
    // Cleared before the resume is queued, so another wake() meanwhile sets _pending instead of
    // resuming the handle twice.
    _waiter = {};
    QMetaObject::invokeMethod(
        _context, [handle] { handle.resume(); }, Qt::QueuedConnection);
}

} // namespace orbvane
