/*
 * Sets the flag before emitting, so a wait() begun during the signal returns at once.
 */
#include "core/util/async_gate.h"

#include <QCoroSignal>

namespace orbvane {

void AsyncGate::open()
{
    if (_open)
        return;
    _open = true;
    emit opened();
}

QCoro::Task<void> AsyncGate::wait()
{
    if (_open)
        co_return;
    co_await qCoro(this, &AsyncGate::opened);
}

} // namespace orbvane
