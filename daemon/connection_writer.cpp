/*
 * Writes one connection's frames in order from a single thread, so replies and pushes never
 * interleave on the socket. post() queues and returns, while send() and flush() wait for the
 * written count to reach the queued count they saw. A failed write or an overfull queue drops the
 * connection for good, which releases every waiter.
 */
#include "daemon/connection_writer.h"

#include "daemon/framing.h"

#include <sys/socket.h>

namespace orbvane::daemon {

ConnectionWriter::ConnectionWriter(int fd, std::size_t maxQueuedBytes)
    : _fd(fd), _maxQueuedBytes(maxQueuedBytes), _writer([this] { writeLoop(); })
{
}

ConnectionWriter::~ConnectionWriter()
{
    close();
}

bool ConnectionWriter::post(std::string_view payload)
{
    std::string frame = encodeFrame(payload);
    std::lock_guard guard(_mutex);
    if (_dropped || _closing)
        return false;
    // With a limit of 1,048,576 and 1,048,000 bytes waiting, a 600-byte frame makes 1,048,600 and
    // drops the connection.
    if (_waitingBytes + frame.size() > _maxQueuedBytes) {
        dropLocked();
        return false;
    }
    queueLocked({std::move(frame), true});
    return true;
}

bool ConnectionWriter::send(std::string_view payload)
{
    std::string frame = encodeFrame(payload);
    std::unique_lock guard(_mutex);
    if (_dropped || _closing)
        return false;
    // Unbounded, so a reply larger than the push limit still goes out; the wait below holds its
    // caller back instead.
    queueLocked({std::move(frame), false});
    return waitWrittenLocked(guard, _queuedCount);
}

void ConnectionWriter::flush()
{
    std::unique_lock guard(_mutex);
    waitWrittenLocked(guard, _queuedCount);
}

void ConnectionWriter::close()
{
    {
        std::lock_guard guard(_mutex);
        // Refuses new frames but lets the writer finish those already queued before the join
        // returns.
        _closing = true;
    }
    _wake.notify_all();
    if (_writer.joinable())
        _writer.join();
}

void ConnectionWriter::queueLocked(Frame frame)
{
    if (frame.bounded)
        _waitingBytes += frame.bytes.size();
    _frames.push_back(std::move(frame));
    ++_queuedCount;
    // The writer and the waiting callers share this condition, so waking just one could miss the
    // writer.
    _wake.notify_all();
}

bool ConnectionWriter::waitWrittenLocked(std::unique_lock<std::mutex>& guard, std::uint64_t count)
{
    _wake.wait(guard, [&] { return _dropped || _writtenCount >= count; });
    // Frames leave in queue order, so a count of 5 means the fifth is out. A frame written before
    // a drop still counts as sent.
    return _writtenCount >= count;
}

// A frame cut short cannot be resumed: the connection ends, so its reader
// stops and the client sees a closed socket rather than a torn frame.
void ConnectionWriter::dropLocked()
{
    _dropped = true;
    _frames.clear();
    _waitingBytes = 0;
    ::shutdown(_fd, SHUT_RDWR);
    _wake.notify_all();
}

void ConnectionWriter::writeLoop()
{
    std::unique_lock guard(_mutex);
    for (;;) {
        _wake.wait(guard, [this] { return _dropped || _closing || !_frames.empty(); });
        if (_dropped || _frames.empty())
            return;
        const Frame frame = std::move(_frames.front());
        _frames.pop_front();
        if (frame.bounded)
            _waitingBytes -= frame.bytes.size();
        // Unlocked during the write, so a slow client does not block post(), and a drop can shut
        // the socket down under a blocked write.
        guard.unlock();
        const bool written = writeAll(_fd, frame.bytes);
        guard.lock();
        if (!written) {
            if (!_dropped)
                dropLocked();
            return;
        }
        ++_writtenCount;
        _wake.notify_all();
    }
}

} // namespace orbvane::daemon
