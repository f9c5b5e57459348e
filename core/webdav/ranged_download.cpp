/*
 * Runs a few worker coroutines that claim range numbers from a shared cursor, and sends one
 * request per range with a sink writing into the common part file. The first head decides the
 * layout: checkHead() either confirms ranges or turns the file into a single one, then opens the
 * gate the other workers wait at. Errors don't leave a worker; fail() keeps the first and stops
 * the rest, and run() rethrows it once all workers have ended. Only then are the hash and the file
 * completed.
 */
#include "core/webdav/ranged_download.h"

#include "core/util/app_error.h"
#include "core/webdav/body_allowance.h"
#include "core/webdav/range_sink.h"
#include "core/webdav/ranged_part_file.h"
#include "core/webdav/webdav_exception.h"

#include <vector>

namespace orbvane {
namespace {

// The total a "Content-Range: bytes A-B/TOTAL" announces; -1 without one.
qint64 announcedTotal(const QByteArray& contentRange)
{
    const qsizetype slash = contentRange.lastIndexOf('/');
    bool isNumber = false;
    const qint64 total = contentRange.mid(slash + 1).trimmed().toLongLong(&isNumber);
    return slash >= 0 && isNumber ? total : -1;
}

} // namespace

RangedDownload::RangedDownload(HttpClient& http, Executors& executors, HttpClientRequest request, QString shownUrl,
                               QString partPath, qint64 size, qint64 rangeBytes, std::optional<FsE2eCrypto> cipher,
                               bool hash)
    : _http(http), _executors(executors), _request(std::move(request)), _shownUrl(std::move(shownUrl)),
      _partPath(std::move(partPath)), _size(size), _rangeBytes(rangeBytes), _cipher(std::move(cipher)), _hash(hash)
{
    _request.directAnswer = true;
}

RangedDownload::~RangedDownload() = default;

QCoro::Task<DownloadedFile> RangedDownload::run()
{
    // The ranges in flight may run ahead of the hash by about their own
    // span; beyond that they wait for it.
    _file = RangedPartFile::create(_executors, _partPath, _size, _rangeBytes, _hash, kStreams * _rangeBytes);
    // If cancellation was already requested, this callback runs during its construction, and the
    // next one then does too, so the file stops waiting before any worker starts.
    const std::stop_callback cutting(_request.cancel, [this] { _stop.request_stop(); });
    // A range waiting for the hash must not outlive the download's end.
    const std::stop_callback stopping(_stop.get_token(), [file = _file] { file->stopWaiting(); });
    // QCoro tasks start running when called, so the first worker has claimed range 0 before the
    // second is created and finds the gate closed.
    std::vector<QCoro::Task<void>> workers;
    for (int i = 0; i < kStreams; ++i)
        workers.push_back(worker());
    // All workers are awaited even after a failure, because they use this object's members until
    // they return.
    for (auto& running : workers)
        co_await running;
    if (_failure)
        std::rethrow_exception(_failure);
    // Hashing reads the file back through its descriptor, so it has to end before close().
    auto hashing = _file->finishHash();
    const std::optional<QString> hash = co_await hashing;
    const qint64 written = _file->written();
    if (!_file->close())
        throw AppError(QStringLiteral("Файл не записался: ") + _partPath);
    co_return DownloadedFile{written, hash};
}

QCoro::Task<void> RangedDownload::worker()
{
    for (;;) {
        if (_next > 0 && !_decided.isOpen()) {
            auto waiting = _decided.wait();
            co_await waiting;
        }
        // The count is asked anew each round, as a whole-file answer cuts it to one. Nothing
        // suspends between this check and the increment, so no range is claimed twice.
        if (_failure || _next >= _file->rangeCount())
            co_return;
        const int range = _next++;
        try {
            auto fetching = fetch(range);
            co_await fetching;
        } catch (...) {
            fail(std::current_exception());
        }
        // Also reached after a failure: workers still at the gate must wake to see _failure and
        // return.
        _decided.open();
    }
}

QCoro::Task<void> RangedDownload::fetch(int range)
{
    const qint64 start = _file->rangeStart(range);
    const qint64 length = _file->rangeLength(range);
    HttpClientRequest request = _request;
    request.cancel = _stop.get_token();
    // Both ends are inclusive: start 100 and length 50 ask for "bytes=100-149".
    request.headers.set("Range", "bytes=" + QByteArray::number(start) + '-' + QByteArray::number(start + length - 1));
    if (range > 0 && !_etag.isEmpty())
        request.headers.set("If-Range", _etag);
    auto sink = std::make_shared<RangeSink>(
        _file, range, _cipher, [this, range](const HttpClientResponse& head) { checkHead(range, head); }, _shownUrl);
    request.bodySink = sink;
    auto sending = _http.send(std::move(request));
    const HttpClientResponse answer = co_await sending;
    if (!answer.isSuccess())
        throw WebDavException(QStringLiteral("Ошибка загрузки (%1)").arg(answer.status));
    auto finishing = sink->finish();
    const qint64 received = co_await finishing;
    // Read again rather than taken from `length`, which is out of date if the answer turned out to
    // be the whole file.
    const qint64 expected = _file->rangeLength(range);
    if (received != expected)
        throw WebDavException(BodyAllowance::mismatch(received, expected, _shownUrl));
}

void RangedDownload::checkHead(int range, const HttpClientResponse& head)
{
    if (head.status != 206) {
        // Only the first answer may be the whole file: later ones mean the
        // file changed since (If-Range) or the server lost track.
        if (range > 0 || _decided.isOpen())
            throw WebDavException(QStringLiteral("Файл доехал повреждённым: ") + _shownUrl);
        // The layout must change before the gate opens, or a woken worker could still count the
        // old ranges and request a second one.
        _file->takeWhole();
        _decided.open();
        return;
    }
    const qint64 start = _file->rangeStart(range);
    const qint64 end = start + _file->rangeLength(range) - 1;
    const QByteArray asked =
        "bytes " + QByteArray::number(start) + '-' + QByteArray::number(end) + '/' + QByteArray::number(_size);
    const QByteArray answered = head.headers.value("Content-Range").trimmed();
    if (answered != asked)
        throw WebDavException(BodyAllowance::mismatch(announcedTotal(answered), _size, _shownUrl));
    if (range == 0) {
        const QByteArray etag = head.headers.value("ETag").trimmed();
        // A weak tag begins with W/ and cannot serve in If-Range, so it is not kept and later
        // ranges go without that header.
        if (etag.startsWith('"'))
            _etag = etag;
        _decided.open();
    }
}

void RangedDownload::fail(std::exception_ptr failure)
{
    // Stopping the other ranges makes them fail too; those later errors must not hide the cause.
    if (_failure)
        return;
    _failure = std::move(failure);
    _stop.request_stop();
}

} // namespace orbvane
