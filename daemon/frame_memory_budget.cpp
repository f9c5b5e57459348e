/*
 * Keeps a shared count of bytes in use under a mutex.
 */
#include "daemon/frame_memory_budget.h"

namespace orbvane::daemon {

FrameMemoryBudget::FrameMemoryBudget(std::size_t limit) : _limit(limit) {}

bool FrameMemoryBudget::acquire(std::size_t n)
{
    std::lock_guard guard(_mutex);
    // acquireAlways can push the count past the limit: with limit 100 and 120 in use, the unsigned
    // subtraction would wrap, so that is tested first.
    if (_inUse > _limit || n > _limit - _inUse)
        return false;
    _inUse += n;
    return true;
}

void FrameMemoryBudget::acquireAlways(std::size_t n)
{
    std::lock_guard guard(_mutex);
    _inUse += n;
}

void FrameMemoryBudget::release(std::size_t n)
{
    std::lock_guard guard(_mutex);
    _inUse -= n < _inUse ? n : _inUse;
}

std::size_t FrameMemoryBudget::inUse() const
{
    std::lock_guard guard(_mutex);
    return _inUse;
}

} // namespace orbvane::daemon
