#include "daemon/connection_writer.h"

#include "daemon/framing.h"

#include <cerrno>

#include <poll.h>
#include <sys/socket.h>

namespace orbvane::daemon {

ConnectionWriter::ConnectionWriter(int fd, std::size_t maxQueuedBytes, Scheduler& scheduler,
                                   std::chrono::milliseconds writeDeadline)
    : _fd(fd), _maxQueuedBytes(maxQueuedBytes), _scheduler(scheduler), _writeDeadline(writeDeadline),
      _deadline(scheduler)
{
    // Started last: the loop uses every member.
    _writer = std::thread([this] { writeLoop(); });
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
    if (_waitingBytes + frame.size() > _maxQueuedBytes) {
        dropLocked();
        return false;
    }
    queueLocked(std::move(frame), true);
    return true;
}

bool ConnectionWriter::send(std::string_view payload)
{
    std::string frame = encodeFrame(payload);
    std::unique_lock guard(_mutex);
    if (_dropped || _closing)
        return false;
    queueLocked(std::move(frame), false);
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
        _closing = true;
    }
    _wake.notify_all();
    if (_writer.joinable())
        _writer.join();
}

void ConnectionWriter::queueLocked(std::string bytes, bool bounded)
{
    if (bounded)
        _waitingBytes += bytes.size();
    _frames.push_back({std::move(bytes), bounded, _scheduler.now()});
    ++_queuedCount;
    _wake.notify_all();
}

bool ConnectionWriter::waitWrittenLocked(std::unique_lock<std::mutex>& guard, std::uint64_t count)
{
    _wake.wait(guard, [&] { return _dropped || _writtenCount >= count; });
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
        const std::uint64_t number = _writtenCount + 1;
        guard.unlock();
        const bool written = writeWithinDeadline(frame, number);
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

bool ConnectionWriter::writeWithinDeadline(const Frame& frame, std::uint64_t number)
{
    std::string_view bytes = frame.bytes;
    bool armed = false;
    while (!bytes.empty()) {
        const ssize_t n = ::send(_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
        if (!armed) {
            armed = true;
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(frame.queuedAt + _writeDeadline - _scheduler.now());
            if (left.count() <= 0)
                return false;
            _deadline.schedule(left, [this, number] { expire(number); });
        }
        // The deadline's drop shuts the socket down, which wakes this.
        pollfd writable{_fd, POLLOUT, 0};
        while (::poll(&writable, 1, -1) < 0 && errno == EINTR) {
        }
    }
    if (armed)
        _deadline.cancel();
    return true;
}

void ConnectionWriter::expire(std::uint64_t number)
{
    std::lock_guard guard(_mutex);
    if (_writtenCount < number && !_dropped)
        dropLocked();
}

} // namespace orbvane::daemon
