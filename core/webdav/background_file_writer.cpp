#include "core/webdav/background_file_writer.h"

#include "core/util/file_io_error.h"

#include <QCoroFuture>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace orbvane {

// Shared with the jobs on the lane, which may run after the writer is gone.
struct BackgroundFileWriter::File {
    QByteArray path;
    int fd = -1;
    bool failed = false;
    std::atomic<int> error = 0;

    bool write(const QByteArray& chunk)
    {
        const char* data = chunk.constData();
        qsizetype left = chunk.size();
        while (!failed && left > 0) {
            const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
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
        if (fd >= 0 && ::close(fd) != 0) {
            error = errno;
            failed = true;
        }
        fd = -1;
        return !failed;
    }
};

BackgroundFileWriter::BackgroundFileWriter(QString path, SerialExecutor lane)
    : _file(std::make_shared<File>()), _lane(std::move(lane))
{
    _file->path = QFile::encodeName(path);
}

BackgroundFileWriter::~BackgroundFileWriter()
{
    discard();
}

bool BackgroundFileWriter::open()
{
    _file->fd = ::open(_file->path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    _open = _file->fd >= 0;
    if (!_open)
        _file->error = errno;
    return _open;
}

QCoro::Task<void> BackgroundFileWriter::awaitOldest()
{
    QFuture<bool> oldest = _queued.front();
    _queued.pop_front();
    if (!co_await oldest)
        throw FileIoError("cannot write " + _file->path.toStdString());
}

QCoro::Task<void> BackgroundFileWriter::write(QByteArray chunk)
{
    if (chunk.isEmpty())
        co_return;
    _queued.push_back(_lane.run([file = _file, chunk = std::move(chunk)] { return file->write(chunk); }));
    while (_queued.size() > kMaxQueued)
        co_await awaitOldest();
}

QCoro::Task<void> BackgroundFileWriter::finish()
{
    _queued.push_back(_lane.run([file = _file] { return file->close(); }));
    while (!_queued.empty())
        co_await awaitOldest();
    _done = true;
}

bool BackgroundFileWriter::outOfSpace() const
{
    const int error = _file->error;
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

void BackgroundFileWriter::discard()
{
    if (_done || !_open)
        return;
    _done = true;
    _queued.clear();
    // The name goes at once; chunks still queued land in the nameless file,
    // which the system frees when the lane closes it.
    ::unlink(_file->path.constData());
    (void)_lane.run([file = _file] { return file->close(); });
}

} // namespace orbvane
