/*
 * Carries one HTTP body into its range of the file. begin() must come first: it vets the head,
 * sets how many bytes may come and prepares decryption. Each write() then queues one job on the
 * writing lane, and finish() queues a last one and waits for them all. The futures stay in queue
 * order, so failures surface oldest first.
 */
#include "core/webdav/range_sink.h"

#include "core/util/app_error.h"
#include "core/webdav/ranged_part_file.h"

#include <QCoroFuture>

namespace orbvane {

RangeSink::RangeSink(std::shared_ptr<RangedPartFile> file, int range, std::optional<FsE2eCrypto> cipher,
                     std::function<void(const HttpClientResponse&)> checkHead, QString shownUrl)
    : _file(std::move(file)), _range(range), _cipher(std::move(cipher)), _checkHead(std::move(checkHead)),
      _shownUrl(std::move(shownUrl)), _decryptor(std::make_shared<std::optional<FsE2eCrypto::StreamDecryptor>>()),
      _lane(_file->writeLane())
{
}

RangeSink::~RangeSink() = default;

void RangeSink::begin(const HttpClientResponse& head)
{
    _checkHead(head);
    const bool sealed = _cipher && head.headers.value("X-Orbvane-Enc") == "1";
    // The range's length is known only now: a whole-file answer makes the
    // first range the whole file.
    _allowance = BodyAllowance(_file->rangeLength(_range), _shownUrl);
    _allowance.begin(head, sealed);
    if (sealed)
        _decryptor->emplace(_cipher->decryptor());
}

QCoro::Task<void> RangeSink::write(QByteArray piece)
{
    _allowance.take(piece.size());
    // _taken counts body bytes as they came, before decryption, so for a sealed body this position
    // is approximate.
    auto hashNear = _file->awaitHashNear(_file->rangeStart(_range) + _taken);
    co_await hashNear;
    _taken += piece.size();
    // The job holds the file and the decryptor by shared pointer and never touches the sink, so it
    // may still run after the sink is gone.
    _writing.push_back(_lane.run([file = _file, range = _range, decryptor = _decryptor, piece = std::move(piece)] {
        return file->append(range, *decryptor ? (*decryptor)->update(piece) : piece);
    }));
    while (_writing.size() > kMaxQueued) {
        auto waiting = awaitOldestWrite();
        co_await waiting;
    }
}

QCoro::Task<void> RangeSink::awaitOldestWrite()
{
    QFuture<bool> oldest = _writing.front();
    _writing.pop_front();
    if (!co_await oldest)
        throw AppError(QStringLiteral("Файл не записался: ") + _file->path());
}

QCoro::Task<qint64> RangeSink::finish()
{
    // Queued behind every piece, since the decryptor may be finished only after its last update.
    // Without a decryptor there is nothing left to write.
    _writing.push_back(_lane.run([file = _file, range = _range, decryptor = _decryptor] {
        return !*decryptor || file->append(range, (*decryptor)->finish());
    }));
    while (!_writing.empty()) {
        auto waiting = awaitOldestWrite();
        co_await waiting;
    }
    co_return _file->received(_range);
}

} // namespace orbvane
