#pragma once

#include "daemon/delayed_task.h"
#include "daemon/scheduler.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace orbvane::daemon {

// The outgoing side of one connection: frames queued from any thread,
// written whole and in order by a thread of its own, so that no one who
// queues ever waits on the socket. The connection is dropped (shut down,
// so its reader ends too) when a write fails, when the frames waiting
// behind the one being written would pass maxQueuedBytes, or when a frame
// is not written whole within writeDeadline after it was queued: a client
// that reads, but too slowly, cannot keep its connection (and what waits
// for it) for ever. The deadline is a timer of the scheduler, armed only
// while the socket does not take the bytes.
class ConnectionWriter {
public:
    // fd (a stream socket) stays open (the caller closes it) until close()
    // has returned.
    ConnectionWriter(int fd, std::size_t maxQueuedBytes, Scheduler& scheduler, std::chrono::milliseconds writeDeadline);
    ~ConnectionWriter();
    ConnectionWriter(const ConnectionWriter&) = delete;
    ConnectionWriter& operator=(const ConnectionWriter&) = delete;

    // Queues one frame; false when the connection is dropped, now or
    // before.
    bool post(std::string_view payload);
    // Queues one frame and waits until it is written; false when the
    // connection was dropped first. Its bytes never count against the
    // bound: one who waits cannot pile frames up.
    bool send(std::string_view payload);
    // Waits until what is queued now is written, or the connection dropped.
    void flush();
    // Writes what is queued while the socket takes it, then ends the
    // writer; later frames are refused.
    void close();

private:
    struct Frame {
        std::string bytes;
        // Counts against maxQueuedBytes while it waits.
        bool bounded;
        Scheduler::Clock::time_point queuedAt;
    };

    void queueLocked(std::string bytes, bool bounded);
    // True when frame number `count` (counted from 1) was written.
    bool waitWrittenLocked(std::unique_lock<std::mutex>& guard, std::uint64_t count);
    void dropLocked();
    void writeLoop();
    // Writes frame number `number`; false when the socket failed or the
    // frame's deadline passed first.
    bool writeWithinDeadline(const Frame& frame, std::uint64_t number);
    void expire(std::uint64_t number);

    const int _fd;
    const std::size_t _maxQueuedBytes;
    Scheduler& _scheduler;
    const std::chrono::milliseconds _writeDeadline;

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Frame> _frames;
    // Bytes of the bounded frames in _frames, which excludes the one being
    // written.
    std::size_t _waitingBytes = 0;
    std::uint64_t _queuedCount = 0;
    std::uint64_t _writtenCount = 0;
    bool _dropped = false;
    bool _closing = false;
    std::thread _writer;
    // Last, so it is destroyed first: its work uses the members above.
    DelayedTask _deadline;
};

} // namespace orbvane::daemon
