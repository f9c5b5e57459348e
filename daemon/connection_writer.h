#pragma once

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
// so its reader ends too) when a write fails, which includes a socket that
// stays unwritable past its send timeout, or when the frames waiting
// behind the one being written would pass maxQueuedBytes.
class ConnectionWriter {
public:
    // fd stays open (the caller closes it) until close() has returned.
    ConnectionWriter(int fd, std::size_t maxQueuedBytes);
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
    };

    void queueLocked(Frame frame);
    // True when frame number `count` (counted from 1) was written.
    bool waitWrittenLocked(std::unique_lock<std::mutex>& guard, std::uint64_t count);
    void dropLocked();
    void writeLoop();

    const int _fd;
    const std::size_t _maxQueuedBytes;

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
};

} // namespace orbvane::daemon
