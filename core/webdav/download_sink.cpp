#include "core/webdav/download_sink.h"

#include "core/fileserver/content_hasher.h"
#include "core/util/app_error.h"

#include <QFile>
#include <QtConcurrent>

#include <QCoroFuture>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace orbvane {

// Shared with the worker's jobs; only one job runs at a time, as each piece
// is awaited before the next is read.
struct DownloadSink::State {
    int fd = -1;
    std::optional<FsE2eCrypto::StreamDecryptor> decryptor;
    std::optional<ContentHasher> hasher;
    qint64 size = 0;
    bool failed = false;

    bool take(const QByteArray& plain)
    {
        if (hasher)
            hasher->update(plain);
        const char* data = plain.constData();
        qsizetype left = plain.size();
        while (!failed && left > 0) {
            const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
            if (written < 0 && errno == EINTR)
                continue;
            failed = written <= 0;
            if (written > 0) {
                data += written;
                left -= written;
            }
        }
        size += plain.size() - left;
        return !failed;
    }
    bool takePiece(const QByteArray& piece) { return take(decryptor ? decryptor->update(piece) : piece); }
    bool close()
    {
        if (decryptor)
            take(decryptor->finish());
        if (::close(std::exchange(fd, -1)) != 0)
            failed = true;
        return !failed;
    }
    ~State()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

DownloadSink::DownloadSink(QString partPath, std::optional<FsE2eCrypto> cipher, bool hash)
    : _partPath(std::move(partPath)), _cipher(std::move(cipher)), _state(std::make_shared<State>())
{
    if (hash)
        _state->hasher.emplace();
}

DownloadSink::~DownloadSink() = default;

void DownloadSink::begin(const HttpClientResponse& head)
{
    if (_cipher && head.headers.value("X-Orbvane-Enc") == "1")
        _state->decryptor.emplace(_cipher->decryptor());
    _state->fd = ::open(QFile::encodeName(_partPath).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (_state->fd < 0)
        throw AppError(QStringLiteral("Файл не записался: ") + _partPath);
}

QCoro::Task<void> DownloadSink::write(QByteArray piece)
{
    auto writing = QtConcurrent::run([state = _state, piece = std::move(piece)] { return state->takePiece(piece); });
    if (!co_await writing)
        throw AppError(QStringLiteral("Файл не записался: ") + _partPath);
}

QCoro::Task<DownloadedFile> DownloadSink::finish()
{
    if (_state->fd < 0)
        begin(HttpClientResponse{});
    auto closing = QtConcurrent::run([state = _state] { return state->close(); });
    if (!co_await closing)
        throw AppError(QStringLiteral("Файл не записался: ") + _partPath);
    co_return DownloadedFile{_state->size, _state->hasher ? _state->hasher->finishHex() : std::nullopt};
}

} // namespace orbvane
