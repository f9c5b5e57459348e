/*
 * Writes an upload into a new file through jobs on a serial lane, with the descriptors held in a
 * shared File block that outlives the writer if jobs are still queued. The expected order is
 * open(), write() for each chunk, finish(), optionally copyModeFrom(), then commitAs(). Failures
 * on the lane come back through the queued futures and are thrown by write() or finish(). A file
 * that was opened but never committed is removed by discard(), which the destructor also calls.
 */
#include "core/webdav/background_file_writer.h"

#include "core/util/file_io_error.h"

#include <QCoroFuture>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orbvane {

// Shared with the jobs on the lane, which may run after the writer is gone.
struct BackgroundFileWriter::File {
    QByteArray name;
    int folderFd = -1;
    int fd = -1;
    // Read and written only by the lane's jobs, which run one after another, so it needs no
    // atomic.
    bool failed = false;
    // Atomic because a lane job may set it while outOfSpace() reads it from the caller's side.
    std::atomic<int> error = 0;

    // Loops because the system may take only part of a chunk: if 3000 of 8192 bytes are written,
    // the next round starts at byte 3000 with 5192 left. After one failure, later chunks are
    // skipped and also report false, so no chunk lands after a gap.
    bool write(const QByteArray& chunk)
    {
        const char* data = chunk.constData();
        qsizetype left = chunk.size();
        while (!failed && left > 0) {
            const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
            // A signal interrupted the call before anything was written, so the same bytes are
            // tried again.
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                // A write of zero bytes sets no errno, so it is recorded as a full disk; otherwise
                // the loop would never end.
                error = written < 0 ? errno : ENOSPC;
                failed = true;
            } else {
                data += written;
                left -= written;
            }
        }
        return !failed;
    }
    bool close()
    {
        // Closing can be the first moment the system reports a failed write, so its result counts
        // as the file's.
        if (fd >= 0 && ::close(fd) != 0) {
            error = errno;
            failed = true;
        }
        // Cleared even after a failed close, since the number may already belong to another file
        // and the destructor must not close it again. This also makes a second close() harmless.
        fd = -1;
        return !failed;
    }
    // Runs when the last holder lets go, be it the writer or a job on the lane.
    ~File()
    {
        if (fd >= 0)
            ::close(fd);
        if (folderFd >= 0)
            ::close(folderFd);
    }
};

BackgroundFileWriter::BackgroundFileWriter(ConfinedFolder folder, QString name, SerialExecutor lane)
    : _file(std::make_shared<File>()), _lane(std::move(lane))
{
    // The folder gives up its descriptor here, and File closes it from now on.
    _file->folderFd = folder.release();
    _file->name = QFile::encodeName(name);
}

BackgroundFileWriter::~BackgroundFileWriter()
{
    discard();
}

bool BackgroundFileWriter::open()
{
    if (_file->folderFd < 0) {
        _file->error = EBADF;
        return false;
    }
    // O_EXCL makes an existing name an error instead of overwriting it, and O_NOFOLLOW refuses a
    // symbolic link in its place. The umask still narrows the 0666.
    _file->fd =
        ::openat(_file->folderFd, _file->name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    _open = _file->fd >= 0;
    if (!_open)
        _file->error = errno;
    return _open;
}

// Needs a non-empty queue. The future is taken out before the await, so the coroutine holds its
// own copy and not a reference into a queue that may change meanwhile.
QCoro::Task<void> BackgroundFileWriter::awaitOldest()
{
    QFuture<bool> oldest = _queued.front();
    _queued.pop_front();
    if (!co_await oldest)
        throw FileIoError("cannot write " + _file->name.toStdString());
}

// An exception here may stem from an earlier chunk, since only the oldest result is awaited.
QCoro::Task<void> BackgroundFileWriter::write(QByteArray chunk)
{
    if (chunk.isEmpty())
        co_return;
    // The job holds the shared File and its own chunk, never the writer itself.
    _queued.push_back(_lane.run([file = _file, chunk = std::move(chunk)] { return file->write(chunk); }));
    // With a limit of four, the fifth chunk waits for the oldest one, which brings the queue back
    // to four.
    while (_queued.size() > kMaxQueued)
        co_await awaitOldest();
}

QCoro::Task<void> BackgroundFileWriter::finish()
{
    // Queued behind the chunks, so the lane closes the file only after the last write.
    _queued.push_back(_lane.run([file = _file] { return file->close(); }));
    while (!_queued.empty())
        co_await awaitOldest();
    // Reached only if every job succeeded. After an exception it stays false, and discard() queues
    // the close once more.
    _done = true;
}

void BackgroundFileWriter::copyModeFrom(const QString& model)
{
    struct stat old {};
    // The mask keeps the permission, set-id and sticky bits and drops the file type: 0100644
    // becomes 0644. Without a regular file as model, the mode stays as it is.
    if (::fstatat(_file->folderFd, QFile::encodeName(model).constData(), &old, 0) == 0 && S_ISREG(old.st_mode))
        ::fchmodat(_file->folderFd, _file->name.constData(), old.st_mode & 07777, 0);
}

bool BackgroundFileWriter::commitAs(const QString& name)
{
    // Set before the rename because both outcomes use up the hidden name, so discard() has nothing
    // left to remove.
    _named = true;
    if (::renameat(_file->folderFd, _file->name.constData(), _file->folderFd, QFile::encodeName(name).constData()) == 0)
        return true;
    ::unlinkat(_file->folderFd, _file->name.constData(), 0);
    return false;
}

bool BackgroundFileWriter::outOfSpace() const
{
    const int error = _file->error;
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

void BackgroundFileWriter::discard()
{
    // If open() failed, the name may belong to a file that was there before, which must not be
    // removed.
    if (_named || !_open)
        return;
    _named = true;
    // The name goes at once; chunks still queued land in the nameless file,
    // which the system frees when the lane closes it.
    ::unlinkat(_file->folderFd, _file->name.constData(), 0);
    // After a successful finish() the lane has already closed the descriptor.
    if (_done)
        return;
    _done = true;
    // Drops only the results; nobody is left to wait for them.
    _queued.clear();
    (void)_lane.run([file = _file] { return file->close(); });
}

} // namespace orbvane
