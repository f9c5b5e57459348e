#pragma once

#include "daemon/unique_fd.h"

#include <functional>
#include <thread>

namespace orbvane::daemon {

// Calls onHangup once, on a thread of its own, when the peer of a connected
// socket has closed it, until the watch is destroyed. A peer that only
// shut down its sending side is still there: it may wait for a reply.
class HangupWatch {
public:
    // No watch when fd is negative.
    HangupWatch(int fd, std::function<void()> onHangup);
    // Waits for a running onHangup.
    ~HangupWatch();
    HangupWatch(const HangupWatch&) = delete;
    HangupWatch& operator=(const HangupWatch&) = delete;

private:
    UniqueFd _wakeRead;
    UniqueFd _wakeWrite;
    std::thread _thread;
};

} // namespace orbvane::daemon
