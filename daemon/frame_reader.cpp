/*
 * Reads length-prefixed text frames from a socket, charging payload bytes to the shared budget as
 * they arrive. next reads the header and then the payload through fill, which sleeps in
 * waitForBytes when the socket is empty. A timer callback, checkProgress, shuts the socket down
 * when a started frame stalls; the mutex guards the progress state the two share.
 */
#include "daemon/frame_reader.h"

#include "daemon/frame_memory_budget.h"
#include "daemon/framing.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include <poll.h>
#include <sys/socket.h>

namespace orbvane::daemon {

FrameReader::FrameReader(int fd, FrameMemoryBudget& budget, Scheduler& scheduler, FrameReadLimits limits)
    : _fd(fd), _budget(budget), _scheduler(scheduler), _limits(limits), _deadline(scheduler)
{
}

std::optional<std::string> FrameReader::next()
{
    std::string header;
    std::string payload;
    bool complete = false;
    if (fill(header, 4, false, true)) {
        std::uint32_t length = 0;
        std::memcpy(&length, header.data(), sizeof length);
        complete = length != 0 && length <= kMaxFramePayload &&
                   fill(payload, length, true, length <= _limits.smallFrame) && isValidUtf8(payload);
    }
    // Done on success and failure alike: the charge covers a frame only while it is being read.
    _budget.release(std::exchange(_charged, 0));
    {
        std::lock_guard guard(_mutex);
        _inFrame = false;
        if (std::exchange(_deadlineArmed, false))
            _deadline.cancel();
    }
    if (!complete)
        return std::nullopt;
    return payload;
}

bool FrameReader::fill(std::string& buffer, std::size_t n, bool charged, bool small)
{
    char slice[kReadSlice];
    while (buffer.size() < n) {
        // Never asks for more than this part still lacks, so bytes of the next frame stay in the
        // socket.
        const std::size_t want = std::min(kReadSlice, n - buffer.size());
        const ssize_t got = ::recv(_fd, slice, want, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            waitForBytes();
            continue;
        }
        if (got <= 0)
            return false;
        const auto bytes = static_cast<std::size_t>(got);
        if (charged) {
            if (small)
                _budget.acquireAlways(bytes);
            else if (!_budget.acquire(bytes))
                return false;
            _charged += bytes;
        }
        buffer.append(slice, bytes);
        // Set from the first header byte on; a connection idle between frames has no deadline.
        std::lock_guard guard(_mutex);
        _inFrame = true;
        _lastProgress = _scheduler.now();
    }
    return true;
}

// Waits until the socket has bytes (or has ended); while a frame is under
// way, with its progress deadline armed.
void FrameReader::waitForBytes()
{
    {
        std::lock_guard guard(_mutex);
        if (_inFrame && !_deadlineArmed) {
            _deadlineArmed = true;
            _deadline.schedule(_limits.progressTimeout, [this] { checkProgress(); });
        }
    }
    pollfd readable{_fd, POLLIN, 0};
    while (::poll(&readable, 1, -1) < 0 && errno == EINTR) {
    }
}

void FrameReader::checkProgress()
{
    std::lock_guard guard(_mutex);
    if (!_inFrame) {
        _deadlineArmed = false;
        return;
    }
    const auto idle = _scheduler.now() - _lastProgress;
    if (idle < _limits.progressTimeout) {
        // Progress only updates a time stamp, so the timer re-arms itself for the rest: with a
        // limit of 10 s and bytes 4 s ago, 6 s more. Rounding up keeps it from firing just too
        // early.
        _deadline.schedule(std::chrono::ceil<std::chrono::milliseconds>(_limits.progressTimeout - idle),
                           [this] { checkProgress(); });
        return;
    }
    _deadlineArmed = false;
    // The reader wakes to an ended stream; the writer fails too, so the
    // whole connection ends.
    ::shutdown(_fd, SHUT_RDWR);
}

} // namespace orbvane::daemon
