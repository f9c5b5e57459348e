#pragma once

#include <cstddef>
#include <mutex>

namespace orbvane::daemon {

// Bounds the bytes that all connections together hold as frames being
// read, so that clients sending large frames cannot exhaust the daemon.
// Only bytes that have arrived are charged, never a length a frame merely
// announces: announcing costs a client nothing, so it must cost the daemon
// nothing either.
class FrameMemoryBudget {
public:
    explicit FrameMemoryBudget(std::size_t limit);

    // False when taking n bytes would exceed the limit; nothing is taken then.
    bool acquire(std::size_t n);
    // Takes n bytes even beyond the limit, for frames too small to refuse.
    void acquireAlways(std::size_t n);
    void release(std::size_t n);
    std::size_t inUse() const;

private:
    mutable std::mutex _mutex;
    const std::size_t _limit;
    std::size_t _inUse = 0;
};

} // namespace orbvane::daemon
