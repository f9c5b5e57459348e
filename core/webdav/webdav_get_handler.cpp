#include "core/webdav/webdav_get_handler.h"

#include "core/concurrency/executors.h"
#include "core/files/fs_e2e_crypto.h"
#include "core/http/http_errors.h"
#include "core/http/http_request.h"
#include "core/http/http_response.h"
#include "core/http/wake_signal.h"
#include "core/media/ffmpeg_locator.h"
#include "core/util/file_io_error.h"
#include "core/webdav/browser_page.h"
#include "core/webdav/byte_range.h"
#include "core/webdav/confined_file.h"
#include "core/webdav/content_types.h"
#include "core/webdav/dav_file_layer.h"
#include "core/webdav/dav_path.h"
#include "core/webdav/file_streamer.h"
#include "core/webdav/file_validators.h"
#include "core/webdav/folder_listing.h"
#include "core/webdav/thumbnailer.h"
#include "core/webdav/webdav_handler.h"
#include "core/webdav/zip_archive_writer.h"

#include <QCoroFuture>
#include <QCoroProcess>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <csignal>
#include <unistd.h>

namespace orbvane {
namespace {

const QByteArray kJsonType = "application/json; charset=utf-8";
// How long a killed remux tool may take to go.
constexpr int kToolExitWaitMs = 2000;

bool switchOn(const HttpRequest& request, const char* name)
{
    return request.queryValue(QString::fromLatin1(name)) == QLatin1String("1");
}

bool isRemuxable(const QString& path)
{
    static const QStringList extensions = {"mkv", "avi", "flv",  "wmv", "ts", "m2ts",
                                           "mts", "mpg", "mpeg", "vob", "ogv"};
    const QString lower = path.toLower();
    const auto dot = lower.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && extensions.contains(lower.mid(dot + 1));
}

// A playlist names other files for the tool to read, anywhere on the
// machine: it is never remuxed, whatever its name says.
bool isPlaylist(const ConfinedFile& file)
{
    const QByteArray head = file.read(0, 64).trimmed();
    return head.startsWith("#EXTM3U") || head.startsWith("ffconcat");
}

QByteArray contentDisposition(const QString& archiveName)
{
    QString ascii;
    for (const QChar c : archiveName)
        ascii += (c.unicode() < 0x20 || c.unicode() > 0x7e || c == QLatin1Char('"')) ? QLatin1Char('_') : c;
    return "attachment; filename=\"" + ascii.toLatin1() + ".zip\"; filename*=UTF-8''" +
           QUrl::toPercentEncoding(archiveName) + ".zip";
}

// A cached copy the client already holds is still good.
bool notModified(const HttpRequest& request, const FileValidators& validators)
{
    if (request.headers.contains("If-None-Match"))
        return validators.matchesIfNoneMatch(request.headers.value("If-None-Match"));
    return request.headers.contains("If-Modified-Since") &&
           validators.unmodifiedSince(request.headers.value("If-Modified-Since"));
}

// The range asked for, unless "If-Range" says the file changed since the
// client's first part: then the whole file goes out again.
QByteArray usableRange(const HttpRequest& request, const std::optional<FileValidators>& validators)
{
    const QByteArray range = request.headers.value("range");
    if (request.headers.contains("If-Range") &&
        !(validators && validators->rangeStillValid(request.headers.value("If-Range"))))
        return {};
    return range;
}

QByteArray unsatisfiedRange(qint64 size)
{
    return "bytes */" + QByteArray::number(size);
}

QByteArray contentRange(qint64 start, qint64 end, qint64 size)
{
    return "bytes " + QByteArray::number(start) + '-' + QByteArray::number(end) + '/' + QByteArray::number(size);
}

} // namespace

QCoro::Task<void> WebDavGetHandler::handle(DavRequest& dav)
{
    const auto& request = dav.http;
    if (switchOn(request, "syncindex")) {
        co_await syncIndex(dav);
        co_return;
    }
    const QFileInfo info(dav.path);
    // A FIFO, socket or device is never opened: it could block the loop.
    const bool servable = info.isDir() || info.isFile();
    if (!servable || !DavPath::resolvesInside(dav.canonicalRoot, dav.path)) {
        co_await dav.response.send(404);
        co_return;
    }
    if (info.isDir()) {
        if (switchOn(request, "zip"))
            co_await zip(dav);
        else if (switchOn(request, "json"))
            co_await jsonListing(dav);
        else
            co_await browserPage(dav);
        co_return;
    }
    const File file = ConfinedFile::open(dav.canonicalRoot, dav.path);
    if (!file) {
        co_await dav.response.send(404);
        co_return;
    }
    if (switchOn(request, "enc")) {
        const auto& cipher = _owner.cipher();
        if (cipher) {
            co_await encryptedFile(dav, *cipher, file);
            co_return;
        }
    }
    const auto thumb = request.queryValue(QStringLiteral("thumb"));
    if ((thumb == QLatin1String("1") || thumb == QLatin1String("2")) && Thumbnailer::isImageName(info.fileName())) {
        if (co_await thumbnail(dav, file, thumb.toInt()))
            co_return;
        co_await wholeFileNoRanges(dav, file);
        co_return;
    }
    if (switchOn(request, "remux") && isRemuxable(dav.path) && !isPlaylist(*file)) {
        const auto ffmpeg = _owner.config().ffmpegPath ? _owner.config().ffmpegPath : FfmpegLocator::findBinary();
        if (ffmpeg && QFileInfo(*ffmpeg).isExecutable()) {
            co_await remux(dav, *ffmpeg, file);
            co_return;
        }
    }
    co_await plainFile(dav, file);
}

QCoro::Task<void> WebDavGetHandler::syncIndex(DavRequest& dav)
{
    co_await DavFileLayer::serveSyncIndex(_owner.config(), _owner.executors(), dav);
}

QCoro::Task<void> WebDavGetHandler::jsonListing(DavRequest& dav)
{
    const auto& request = dav.http;
    const auto options = FolderListing::optionsFromQuery(
        request.queryValue(QStringLiteral("offset")), request.queryValue(QStringLiteral("limit")),
        request.queryValue(QStringLiteral("sort")), request.queryValue(QStringLiteral("dir")));
    // A big folder takes a while to read and sort: not on the loop.
    QFuture<QByteArray> listing =
        _owner.executors().runIo([folder = dav.path, segments = dav.segments, root = dav.canonicalRoot, options] {
            return QByteArray::fromStdString(FolderListing::build(folder, segments, root, options).dump());
        });
    const QByteArray body = co_await listing;
    dav.response.setHeader("cache-control", "no-store");
    co_await dav.response.send(200, body, kJsonType);
}

QCoro::Task<void> WebDavGetHandler::zip(DavRequest& dav)
{
    const QString archiveName = dav.segments.isEmpty() ? QStringLiteral("files") : dav.segments.last();
    auto& response = dav.response;
    response.setHeader("Content-Type", "application/zip");
    response.setHeader("Content-Disposition", contentDisposition(archiveName));
    // Building would cost as much as for GET, only for a length: HEAD
    // answers without one.
    if (dav.http.isHead()) {
        co_await response.sendHead();
        co_await response.end();
        co_return;
    }
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/orbvane_zipXXXXXX"));
    if (!work.isValid())
        throw FileIoError("cannot create a temporary folder");
    const QString zipPath = work.filePath(QStringLiteral("archive.zip"));
    const QString folder = dav.path;
    const QString root = dav.canonicalRoot;
    // A client that leaves stops the build: it would hold a worker and the
    // disk for nobody.
    std::stop_source stop;
    QObject guard;
    response.whenClientGone(&guard, [stop]() mutable { stop.request_stop(); });
    // The future is a named local: g++ 12 mishandles a lambda temporary
    // inside a co_await expression.
    QFuture<bool> building = _owner.executors().runCpu([folder, zipPath, root, token = stop.get_token()] {
        return ZipArchiveWriter::write(folder, zipPath, root, token).has_value();
    });
    const bool written = co_await building;
    if (stop.stop_requested())
        throw HttpConnectionClosed();
    if (!written)
        throw FileIoError("cannot write the archive");
    const qint64 size = QFileInfo(zipPath).size();
    response.setStatus(200);
    response.setContentLength(size);
    co_await FileStreamer::send(response, zipPath, 0, size);
    co_await response.end();
}

QCoro::Task<void> WebDavGetHandler::browserPage(DavRequest& dav)
{
    const QByteArray page = BrowserPage::render(_owner.config().lang, dav.http, dav.readOnly);
    dav.response.setHeader("cache-control", "no-store, no-cache, must-revalidate");
    dav.response.setHeader("pragma", "no-cache");
    co_await dav.response.send(200, page, "text/html; charset=utf-8");
}

QCoro::Task<bool> WebDavGetHandler::thumbnail(DavRequest& dav, File file, int size)
{
    const int width = size == 1 ? 720 : 1600;
    const int quality = size == 1 ? 72 : 86;
    std::optional<QByteArray> jpeg;
    try {
        QFuture<std::optional<QByteArray>> making =
            _owner.executors().runCpu([file, width, quality] { return Thumbnailer::make(*file, width, quality); });
        jpeg = co_await making;
    } catch (...) {
        jpeg.reset();
    }
    if (!jpeg)
        co_return false;
    dav.response.setHeader("cache-control", "private, max-age=86400");
    co_await dav.response.send(200, *jpeg, "image/jpeg");
    co_return true;
}

QCoro::Task<void> WebDavGetHandler::wholeFileNoRanges(DavRequest& dav, File file)
{
    const qint64 size = file->size();
    auto& response = dav.response;
    response.setStatus(200);
    response.setHeader("Content-Type", contentTypeForName(dav.path));
    response.setContentLength(size);
    if (!dav.http.isHead())
        co_await FileStreamer::send(response, _owner.executors(), file, 0, size);
    co_await response.end();
}

QCoro::Task<void> WebDavGetHandler::plainFile(DavRequest& dav, File file)
{
    const qint64 size = file->size();
    auto& response = dav.response;
    const auto validators = FileValidators::ofDescriptor(file->descriptor());
    if (validators) {
        response.setHeader("ETag", validators->etag());
        response.setHeader("Last-Modified", validators->lastModified());
        if (notModified(dav.http, *validators)) {
            co_await response.send(304);
            co_return;
        }
    }
    response.setHeader("accept-ranges", "bytes");
    response.setHeader("Content-Type", contentTypeForName(dav.path));
    const auto range = ByteRange::parse(usableRange(dav.http, validators), size);
    if (!range) {
        co_await wholeFileNoRanges(dav, file);
        co_return;
    }
    if (!range->satisfiable) {
        response.setHeader("content-range", unsatisfiedRange(size));
        co_await response.send(416);
        co_return;
    }
    response.setStatus(206);
    response.setHeader("content-range", contentRange(range->start, range->end, size));
    response.setContentLength(range->length());
    if (!dav.http.isHead())
        co_await FileStreamer::send(response, _owner.executors(), file, range->start, range->length());
    co_await response.end();
}

// The cipher is the slot's, which outlives the request.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters)
QCoro::Task<void> WebDavGetHandler::encryptedFile(DavRequest& dav, const FsE2eCrypto& cipher, File file)
{
    const qint64 size = file->size();
    auto& response = dav.response;
    response.setHeader("Content-Type", contentTypeForName(dav.path));
    response.setHeader("X-Orbvane-Enc", "1");
    response.setHeader("accept-ranges", "bytes");
    qint64 start = 0;
    qint64 length = size;
    response.setStatus(200);
    if (const auto range = ByteRange::parse(dav.http.headers.value("range"), size)) {
        if (!range->satisfiable) {
            response.setHeader("content-range", unsatisfiedRange(size));
            co_await response.send(416);
            co_return;
        }
        start = range->start;
        length = range->length();
        response.setStatus(206);
        response.setHeader("content-range", contentRange(range->start, range->end, size));
    }
    response.setContentLength(length + FsE2eCrypto::kNonceLength);
    if (dav.http.isHead()) {
        co_await response.end();
        co_return;
    }
    // Every answer is a message of its own: a fresh nonce, then the chosen
    // plaintext bytes encrypted from that nonce's first counter block.
    const QByteArray nonce = FsE2eCrypto::freshNonce();
    auto transform = std::make_shared<FsE2eCrypto::Transform>(cipher.transform(nonce, 0));
    co_await response.write(nonce);
    // Named, not a temporary of the awaited call: the compiler would release
    // such a temporary twice.
    FileStreamer::Transform sealing = [transform](const QByteArray& chunk) { return transform->update(chunk); };
    auto sending = FileStreamer::send(response, _owner.executors(), file, start, length, std::move(sealing));
    co_await sending;
    co_await response.end();
}

QCoro::Task<void> WebDavGetHandler::remux(DavRequest& dav, QString ffmpeg, File file)
{
    auto& response = dav.response;
    response.setStatus(200);
    response.setHeader("Content-Type", "video/mp4");
    response.setHeader("accept-ranges", "none");
    response.setHeader("cache-control", "no-store");
    if (dav.http.isHead()) {
        co_await response.sendHead();
        co_await response.end();
        co_return;
    }
    // The tool reads at disk speed; when the client is slower, the tool is
    // held (stopped) while its unread output stays above a few MiB. The
    // check runs as output arrives: QProcess keeps reading the pipe while
    // a write to a slow client waits, and would buffer without end.
    constexpr qint64 kHoldAbove = 4 * 1024 * 1024;
    bool held = false;
    auto process = std::make_unique<QProcess>();
    process->setStandardErrorFile(QProcess::nullDevice());
    process->setStandardInputFile(QProcess::nullDevice());
    // The tool reads the file that was opened and checked, as its standard
    // input, and may open nothing else: no name it could be tricked into
    // following (by a link swapped in, or references inside the file).
    const int input = file->descriptor();
    process->setChildProcessModifier([input] { ::dup2(input, STDIN_FILENO); });
    WakeSignal wake(process.get());
    const auto signalTool = [&process](int signal) {
        if (process->processId() > 0)
            ::kill(static_cast<pid_t>(process->processId()), signal);
    };
    QObject::connect(process.get(), &QProcess::readyReadStandardOutput, process.get(), [&] {
        if (!held && process->bytesAvailable() > kHoldAbove && process->processId() > 0) {
            signalTool(SIGSTOP);
            held = true;
        }
        wake.wake();
    });
    QObject::connect(process.get(), &QProcess::finished, process.get(), [&wake] { wake.wake(); });
    QObject::connect(process.get(), &QProcess::errorOccurred, process.get(), [&wake] { wake.wake(); });
    process->start(ffmpeg, {"-hide_banner", "-loglevel", "error", "-protocol_whitelist", "pipe", "-i", "pipe:0", "-c",
                            "copy", "-movflags", "frag_keyframe+empty_moov+default_base_moof", "-f", "mp4", "pipe:1"});
    std::exception_ptr failure;
    try {
        co_await response.sendHead();
        for (;;) {
            const QByteArray chunk = process->read(512 * 1024);
            if (!chunk.isEmpty()) {
                co_await response.write(chunk);
                const bool backlog = process->bytesAvailable() > kHoldAbove;
                if (backlog != held && process->processId() > 0) {
                    signalTool(backlog ? SIGSTOP : SIGCONT);
                    held = backlog;
                }
                continue;
            }
            if (held) {
                signalTool(SIGCONT);
                held = false;
            }
            if (process->state() == QProcess::NotRunning)
                break;
            co_await wake.wait();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The tool's end is awaited, never waited for on the loop.
    signalTool(SIGCONT);
    process->kill();
    auto finishing = qCoro(process.get()).waitForFinished(kToolExitWaitMs);
    co_await finishing;
    process->disconnect();
    if (process->state() != QProcess::NotRunning) {
        // QProcess's destructor would block until the tool is gone: let it
        // go once it is.
        QObject::connect(process.get(), &QProcess::finished, process.get(), &QObject::deleteLater);
        process.release();
    }
    if (failure)
        std::rethrow_exception(failure);
    co_await response.end();
}

} // namespace orbvane
