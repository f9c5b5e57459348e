#pragma once

#include "daemon/delayed_task.h"
#include "daemon/scheduler.h"

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>

namespace orbvane::daemon {

class FrameMemoryBudget;

struct FrameReadLimits {
    // A frame of at most this many payload bytes is read whatever the
    // shared budget holds: no crowd of large frames can keep a request
    // out.
    std::size_t smallFrame = 1'048'576;
    // A frame that has begun to arrive must go on arriving: a connection
    // whose frame gets no byte for this long is ended.
    std::chrono::milliseconds progressTimeout{30'000};
};

// Reads the frames of one connection (a stream socket). The payload's
// bytes are charged to the budget all connections share as they arrive;
// a large frame whose next bytes would pass it ends its connection. The
// progress deadline is a timer of the scheduler; it is armed only while a
// frame waits for bytes, and a connection may stay idle between frames for
// ever.
class FrameReader {
public:
    FrameReader(int fd, FrameMemoryBudget& budget, Scheduler& scheduler, FrameReadLimits limits);
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;

    // The next frame's payload; nothing when the connection is finished:
    // end of stream, a read error, a length of 0 or above kMaxFramePayload,
    // a payload that is not UTF-8, a frame the budget cannot hold, or a
    // frame that stalled (the socket is then shut down).
    std::optional<std::string> next();

private:
    // Reads until buffer holds n bytes; false when the connection ended.
    // Payload bytes (charged) go against the budget; small frames always
    // get theirs.
    bool fill(std::string& buffer, std::size_t n, bool charged, bool small);
    void waitForBytes();
    void checkProgress();

    const int _fd;
    FrameMemoryBudget& _budget;
    Scheduler& _scheduler;
    const FrameReadLimits _limits;
    std::size_t _charged = 0;

    std::mutex _mutex;
    // A frame has begun and is not complete yet.
    bool _inFrame = false;
    bool _deadlineArmed = false;
    Scheduler::Clock::time_point _lastProgress;

    // Last, so it is destroyed first: its work uses the members above.
    DelayedTask _deadline;
};

} // namespace orbvane::daemon
