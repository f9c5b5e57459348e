/*
 * Decrypts, hashes and writes a download as it arrives. begin() opens the file, write() queues
 * each piece on the crypt lane, and passOn() moves the results in order to the disk lane; finish()
 * drains both and closes the file. The jobs share State through a shared_ptr, while the two queues
 * of futures are touched only by the sink's own methods.
 */
#include "core/webdav/download_sink.h"

#include "core/concurrency/executors.h"

#include "core/files/content_hasher.h"
#include "core/util/app_error.h"

#include <QFile>

#include <QCoroFuture>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace orbvane {

// Shared with the lanes' jobs, which may outlive the sink after a failure.
// The decryptor and the hasher belong to the crypt lane, the descriptor and
// the size to the disk lane; each lane runs one job at a time.
struct DownloadSink::State {
    int fd = -1;
    std::optional<FsE2eCrypto::StreamDecryptor> decryptor;
    std::optional<ContentHasher> hasher;
    qint64 size = 0;
    bool failed = false;

    QByteArray open(const QByteArray& piece)
    {
        QByteArray plain = decryptor ? decryptor->update(piece) : piece;
        if (hasher)
            hasher->update(plain);
        return plain;
    }
    // Must run after the last open(): it takes what the decryptor still gives out at the end and
    // adds it to the hash.
    QByteArray openRest()
    {
        QByteArray rest = decryptor ? decryptor->finish() : QByteArray();
        if (hasher)
            hasher->update(rest);
        return rest;
    }
    bool write(const QByteArray& plain)
    {
        const char* data = plain.constData();
        qsizetype left = plain.size();
        // failed is never reset, so after one failed write the jobs still queued write nothing and
        // report false as well.
        while (!failed && left > 0) {
            const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
            if (written < 0 && errno == EINTR)
                continue;
            // A result of 0 counts as failure too, or the loop could go round without getting any
            // further.
            failed = written <= 0;
            if (written > 0) {
                data += written;
                left -= written;
                size += written;
            }
        }
        return !failed;
    }
    bool close()
    {
        // fd becomes -1 before the call, so the destructor cannot close the same number again. An
        // error here fails the download, as some file systems report a lost write only on closing.
        if (::close(std::exchange(fd, -1)) != 0)
            failed = true;
        return !failed;
    }
    ~State()
    {
        // Reached with an open file when the download was given up; whoever drops the last
        // reference, sink or job, closes it.
        if (fd >= 0)
            ::close(fd);
    }
};

DownloadSink::DownloadSink(Executors& executors, QString partPath, std::optional<FsE2eCrypto> cipher, bool hash,
                           BodyAllowance allowance)
    : _partPath(std::move(partPath)), _cipher(std::move(cipher)), _allowance(std::move(allowance)),
      _state(std::make_shared<State>()), _cryptLane(executors.cpuPool()), _diskLane(executors.serialLane())
{
    if (hash)
        _state->hasher.emplace();
}

DownloadSink::~DownloadSink() = default;

void DownloadSink::begin(const HttpClientResponse& head)
{
    const bool sealed = _cipher && head.headers.value("X-Orbvane-Enc") == "1";
    _allowance.begin(head, sealed);
    if (sealed)
        _state->decryptor.emplace(_cipher->decryptor());
    // O_TRUNC drops what an earlier attempt left, and O_NOFOLLOW makes the open fail when the last
    // part of the path is a link.
    _state->fd =
        ::open(QFile::encodeName(_partPath).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (_state->fd < 0)
        throw AppError(QStringLiteral("Файл не записался: ") + _partPath);
}

QCoro::Task<void> DownloadSink::write(QByteArray piece)
{
    _allowance.take(piece.size());
    _opening.push_back(_cryptLane.run([state = _state, piece = std::move(piece)] { return state->open(piece); }));
    auto passing = passOn(false);
    co_await passing;
}

QCoro::Task<void> DownloadSink::passOn(bool all)
{
    // Finished pieces move on without a wait. With kMaxQueued at 4, a fifth unfinished piece makes
    // the caller wait for the oldest. Taking only from the front keeps the file in the order of
    // arrival.
    while (!_opening.empty() && (all || _opening.size() > kMaxQueued || _opening.front().isFinished())) {
        QFuture<QByteArray> oldest = _opening.front();
        _opening.pop_front();
        QByteArray plain = co_await oldest;
        _writing.push_back(_diskLane.run([state = _state, plain = std::move(plain)] { return state->write(plain); }));
        while (_writing.size() > kMaxQueued) {
            auto waiting = awaitOldestWrite();
            co_await waiting;
        }
    }
}

QCoro::Task<void> DownloadSink::awaitOldestWrite()
{
    QFuture<bool> oldest = _writing.front();
    _writing.pop_front();
    if (!co_await oldest)
        throw AppError(QStringLiteral("Файл не записался: ") + _partPath);
}

QCoro::Task<DownloadedFile> DownloadSink::finish()
{
    // An empty body may never have led to begin(), so the empty file is made here. close() leaves
    // fd at -1 too, so finish() is for one call per sink.
    if (_state->fd < 0)
        begin(HttpClientResponse{});
    _opening.push_back(_cryptLane.run([state = _state] { return state->openRest(); }));
    auto passing = passOn(true);
    co_await passing;
    while (!_writing.empty()) {
        auto waiting = awaitOldestWrite();
        co_await waiting;
    }
    auto closing = _diskLane.run([state = _state] { return state->close(); });
    if (!co_await closing)
        throw AppError(QStringLiteral("Файл не записался: ") + _partPath);
    // Size and hasher belong to the lanes, but can be read here because the last job of each lane
    // has been awaited.
    co_return DownloadedFile{_state->size, _state->hasher ? _state->hasher->finishHex() : std::nullopt};
}

} // namespace orbvane
