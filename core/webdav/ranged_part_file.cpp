/*
 * Keeps one file that is filled at several offsets at once and hashed from front to back. append()
 * writes a range's next bytes and, when the gap-free start of the file has grown, queues
 * hashAhead() on another lane, which reads those bytes back from disk. Counters, waiters and flags
 * shared between the lanes are guarded by _mutex, while disk work and hashing happen outside it.
 * Writers that run too far ahead can pause in awaitHashNear(). finishHash() belongs after the last
 * append, and close() after that.
 */
#include "core/webdav/ranged_part_file.h"

#include "core/concurrency/executors.h"

#include "core/util/app_error.h"

#include <QFile>

#include <QCoroFuture>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace orbvane {
namespace {

constexpr qint64 kReadBackBytes = 1024 * 1024;

// pwrite may store less than asked, so the loop goes on from where it stopped. Zero counts as
// failure, or the loop could spin forever. The explicit offset leaves the descriptor's own
// position alone, so ranges and read-back can share it.
bool writeFully(int fd, const char* data, qint64 size, qint64 offset)
{
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, data, size_t(size), offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
        offset += written;
    }
    return true;
}

// End of file is a failure here: the bytes asked for were already written.
bool readFully(int fd, char* data, qint64 size, qint64 offset)
{
    while (size > 0) {
        const ssize_t read = ::pread(fd, data, size_t(size), offset);
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            return false;
        data += read;
        size -= read;
        offset += read;
    }
    return true;
}

} // namespace

std::shared_ptr<RangedPartFile> RangedPartFile::create(Executors& executors, QString path, qint64 size,
                                                       qint64 rangeBytes, bool hash, qint64 hashLead)
{
    std::vector<Range> ranges;
    // Size 10 with ranges of 4 gives lengths 4, 4 and 2; size 0 gives no range. rangeBytes must be
    // positive for the loop to advance.
    for (qint64 start = 0; start < size; start += rangeBytes)
        ranges.push_back(Range{.start = start, .length = std::min(rangeBytes, size - start)});
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        throw AppError(QStringLiteral("Файл не записался: ") + path);
    // Blocks taken at once cost less than block by block as the ranges
    // land; where the file system cannot, the writes take them.
    ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size);
    return std::shared_ptr<RangedPartFile>(
        new RangedPartFile(executors, std::move(path), fd, std::move(ranges), hash, hashLead));
}

RangedPartFile::RangedPartFile(Executors& executors, QString path, int fd, std::vector<Range> ranges, bool hash,
                               qint64 hashLead)
    : _path(std::move(path)), _fd(fd), _hashLead(hashLead), _ranges(std::move(ranges)),
      _writeLane(executors.serialLane()), _hashLane(executors.cpuPool())
{
    if (hash)
        _hasher.emplace();
}

RangedPartFile::~RangedPartFile()
{
    if (_fd >= 0)
        ::close(_fd);
    // Releases coroutines still waiting for a hash position that will no longer be reached.
    for (const HashWaiter& waiter : _hashWaiters)
        waiter.reached->finish();
}

int RangedPartFile::rangeCount() const
{
    const QMutexLocker lock(&_mutex);
    return int(_ranges.size());
}

qint64 RangedPartFile::rangeStart(int range) const
{
    const QMutexLocker lock(&_mutex);
    return _ranges[size_t(range)].start;
}

qint64 RangedPartFile::rangeLength(int range) const
{
    const QMutexLocker lock(&_mutex);
    return _ranges[size_t(range)].length;
}

void RangedPartFile::takeWhole()
{
    const QMutexLocker lock(&_mutex);
    // The ranges lie end to end, so the end of the last one is the full size.
    const qint64 size = _ranges.empty() ? 0 : _ranges.back().start + _ranges.back().length;
    _ranges = {Range{.start = 0, .length = size}};
}

bool RangedPartFile::append(int range, const QByteArray& data)
{
    int fd = -1;
    qint64 offset = 0;
    qint64 size = 0;
    {
        const QMutexLocker lock(&_mutex);
        fd = _fd;
        Range& r = _ranges[size_t(range)];
        // Counts everything that arrived, while the write is clipped to the range. With length 100
        // and 90 written, 20 more bytes raise received by 20 but only 10 reach the disk, so a
        // neighbouring range is never overwritten.
        r.received += data.size();
        offset = r.start + r.written;
        size = std::min<qint64>(data.size(), r.length - r.written);
        if (_failed)
            return false;
    }
    // Written without the lock, at an offset read before. Appends to one range must therefore not
    // overlap, or two would take the same offset.
    const bool ok = writeFully(fd, data.constData(), size, offset);
    {
        const QMutexLocker lock(&_mutex);
        if (!ok) {
            _failed = true;
            return false;
        }
        _ranges[size_t(range)].written += size;
        // One queued job is enough, as it loops until it catches up. A write beyond a gap doesn't
        // move the frontier and queues nothing.
        if (!_hasher || _hashQueued || frontier() <= _hashed)
            return true;
        _hashQueued = true;
    }
    _hashLane.run([self = shared_from_this()] { self->hashAhead(); });
    return true;
}

QCoro::Task<void> RangedPartFile::awaitHashNear(qint64 offset)
{
    QFuture<void> near;
    {
        const QMutexLocker lock(&_mutex);
        // With a lead of 400 and 500 bytes hashed, offset 1000 is 500 ahead and waits until 600
        // are hashed.
        if (!_hasher || _waitingStopped || offset - _hashed <= _hashLead)
            co_return;
        auto reached = std::make_shared<QPromise<void>>();
        reached->start();
        near = reached->future();
        _hashWaiters.push_back(HashWaiter{.offset = offset - _hashLead, .reached = std::move(reached)});
    }
    // Awaited after the lock is released; hashAhead() needs the mutex to finish the promise.
    co_await near;
}

void RangedPartFile::stopWaiting()
{
    const QMutexLocker lock(&_mutex);
    // The flag stays set, so later calls to awaitHashNear() return at once.
    _waitingStopped = true;
    for (const HashWaiter& waiter : _hashWaiters)
        waiter.reached->finish();
    _hashWaiters.clear();
}

qint64 RangedPartFile::received(int range) const
{
    const QMutexLocker lock(&_mutex);
    return _ranges[size_t(range)].received;
}

qint64 RangedPartFile::written() const
{
    const QMutexLocker lock(&_mutex);
    qint64 total = 0;
    for (const Range& r : _ranges)
        total += r.written;
    return total;
}

// End of the bytes written without a gap; call with _mutex held. With three ranges of 100 holding
// 100, 30 and 100 bytes it is 130: the third doesn't count until the second is full.
qint64 RangedPartFile::frontier() const
{
    for (const Range& r : _ranges) {
        if (r.written < r.length)
            return r.start + r.written;
    }
    return _ranges.empty() ? 0 : _ranges.back().start + _ranges.back().written;
}

void RangedPartFile::hashAhead()
{
    for (;;) {
        qint64 from = 0;
        qint64 to = 0;
        {
            const QMutexLocker lock(&_mutex);
            from = _hashed;
            to = frontier();
            if (to <= from) {
                // Cleared under the same lock as the check. An append either lands before it and
                // is seen by this loop, or finds the flag clear and queues a new job.
                _hashQueued = false;
                return;
            }
        }
        const qint64 size = std::min(to - from, kReadBackBytes);
        _readBack.resize(size);
        if (!_readBackFailed && readFully(_fd, _readBack.data(), size, from))
            _hasher->update(_readBack);
        else
            _readBackFailed = true;
        const QMutexLocker lock(&_mutex);
        // Advances even when the read-back failed, so waiting writers are still released;
        // finishHash() then answers without a hash.
        _hashed += size;
        std::erase_if(_hashWaiters, [this](const HashWaiter& waiter) {
            if (waiter.offset > _hashed)
                return false;
            waiter.reached->finish();
            return true;
        });
    }
}

QCoro::Task<std::optional<QString>> RangedPartFile::finishHash()
{
    if (!_hasher)
        co_return std::nullopt;
    // Runs on the hashing lane, after any job already queued there, and hashes what remains before
    // closing the digest.
    auto hashing = _hashLane.run([self = shared_from_this()] {
        self->hashAhead();
        if (self->_readBackFailed)
            return std::optional<QString>();
        return self->_hasher->finishHex();
    });
    co_return co_await hashing;
}

bool RangedPartFile::close()
{
    const QMutexLocker lock(&_mutex);
    // Leaves -1 behind, so the destructor doesn't close the descriptor again. An earlier failed
    // write makes the result false even if closing succeeds.
    const bool closed = ::close(std::exchange(_fd, -1)) == 0;
    return closed && !_failed;
}

} // namespace orbvane
