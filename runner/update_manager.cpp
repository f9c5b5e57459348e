/*
 * Downloads a package, checks its digest and passes its path to an installer program, with one
 * coroutine carrying the run. start() records the digest and size limit and launches download(),
 * which streams the body into a private folder, renames it, has verify() hash it on a pool thread
 * and then calls open(). The object may be destroyed during either wait, so the coroutine checks
 * its guards after both before it touches a member.
 */
#include "runner/update_manager.h"

#include "core/diagnostics/error_reporter.h"
#include "runner/runner_log_category.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroSignal>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>
#include <cstdlib>

namespace orbvane {
namespace {

const QString kDownloading = QStringLiteral("downloading");
const QString kInstalling = QStringLiteral("installing");
const QString kDone = QStringLiteral("done");
const QString kErrorStatus = QStringLiteral("error");
const QByteArray kArMagic("!<arch>\n");

// An HTTP status of the server (a 404 page) still delivers a body, which
// then fails the check; anything below that layer is a failed transfer.
bool serverAnswered(QNetworkReply::NetworkError error)
{
    // Qt groups the codes by range: ContentNotFoundError falls in the middle range and counts as
    // an answer, while TimeoutError lies below it and ProtocolFailure above it, so both count as
    // failed transfers.
    return error == QNetworkReply::NoError ||
           (error >= QNetworkReply::ContentAccessDenied && error < QNetworkReply::ProtocolUnknownError) ||
           error >= QNetworkReply::InternalServerError;
}

// A folder of our own that no other user can write into: the package is
// checked and opened there by the same path, so nobody can swap it between
// the check and the installer.
QString makePrivateFolder()
{
    // mkdtemp writes the final name over the X's in place, so it needs this mutable copy. It
    // creates the folder with access for the owner alone.
    QByteArray name = QFile::encodeName(QDir(QDir::tempPath()).filePath(QStringLiteral("halvora-update-XXXXXX")));
    if (!::mkdtemp(name.data()))
        return {};
    return QFile::decodeName(name);
}

QString openerProgram()
{
    const QString program = qEnvironmentVariable(UpdateManager::kOpenerVariable);
    return program.isEmpty() ? QStringLiteral("xdg-open") : program;
}

} // namespace

UpdateManager::UpdateManager() : UpdateManager(Options{}) {}

UpdateManager::UpdateManager(Options options, QObject* parent)
    : QObject(parent), _options(std::move(options)), _network(new QNetworkAccessManager(this))
{
    if (!_options.quit)
        _options.quit = [] { QCoreApplication::quit(); };
}

UpdateManager::~UpdateManager()
{
    // The running download resumes inside abort() and leaves at once.
    _closing = true;
    // A QPointer clears only in the QObject destructor, so the coroutine still sees a live object
    // here and relies on _closing, which must be set before abort().
    if (_reply)
        _reply->abort();
}

QString UpdateManager::start(const QString& url, const std::optional<QString>& expectedSha,
                             std::optional<qint64> expectedSize)
{
    if (_status == kDownloading || _status == kInstalling)
        return QStringLiteral("busy");
    // A missing digest does not skip the check: download() then hands verify() an empty string,
    // which it refuses.
    _expectedSha = expectedSha && !expectedSha->isEmpty() ? expectedSha : std::nullopt;
    // The announced size can lower the cap but not raise it: 5 GiB becomes 2 GiB, and 0 or no size
    // gives 2 GiB.
    _sizeLimit = expectedSize && *expectedSize > 0 ? std::min(*expectedSize, kMaxPackageBytes) : kMaxPackageBytes;
    const QUrl parsed(url, QUrl::StrictMode);
    if (url.isEmpty() || !parsed.isValid() || !mayFetch(parsed)) {
        qCWarning(lcRunner, "[update] refused address %s", qPrintable(url));
        setState(kErrorStatus, 0);
        return kErrorStatus;
    }
    // Set before the launch because download() runs at once up to its first wait and may already
    // set "error", which a later call here would overwrite.
    setState(kDownloading, 0);
    ErrorReporter::runDetached(download(parsed));
    return QStringLiteral("started");
}

QVariantMap UpdateManager::state() const
{
    return {{QStringLiteral("status"), _status}, {QStringLiteral("pct"), qint64(_pct)}};
}

bool UpdateManager::verify(const QString& path, const QString& expectedSha)
{
    QFile file(path);
    if (expectedSha.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() <= kArMagic.size())
        return false;
    // The seek matters: the digest covers the whole file, including the magic just read.
    if (file.read(kArMagic.size()) != kArMagic || !file.seek(0))
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file) || !file.atEnd())
        return false;
    // toHex() gives lower case, so only the expected side needs folding.
    return QString::fromLatin1(hash.result().toHex()) == expectedSha.toLower();
}

bool UpdateManager::mayFetch(const QUrl& url)
{
    if (url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http") && url.host() == QLatin1String("127.0.0.1") &&
           qEnvironmentVariable(kAllowLocalHttpVariable) == QLatin1String("1");
}

void UpdateManager::setState(const QString& status, int pct)
{
    // Progress arrives far more often than the whole percentage changes, and this keeps the signal
    // to real changes.
    if (status == _status && pct == _pct)
        return;
    _status = status;
    _pct = pct;
    emit stateChanged();
}

void UpdateManager::fail(int pct)
{
    // QDir with an empty path means the current directory, so an empty _folder must not reach the
    // removal.
    if (!_folder.isEmpty())
        QDir(_folder).removeRecursively();
    _folder.clear();
    setState(kErrorStatus, pct);
}

QCoro::Task<void> UpdateManager::download(QUrl url)
{
    _folder = makePrivateFolder();
    if (_folder.isEmpty()) {
        qCWarning(lcRunner, "[update] cannot make a private folder under %s", qPrintable(QDir::tempPath()));
        fail(100);
        co_return;
    }
    QFile part(QDir(_folder).filePath(QStringLiteral("download.part")));
    if (!part.open(QIODevice::WriteOnly) || !part.setPermissions(QFile::ReadOwner | QFile::WriteOwner)) {
        fail(100);
        co_return;
    }
    QNetworkRequest request(url);
    // With this policy each redirect waits for redirectAllowed(), which the handler below emits
    // after mayFetch() accepts the target.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    // Guards, not owners: the reply goes with the network manager when
    // this object goes first, and the coroutine then must not touch either.
    QPointer<UpdateManager> self(this);
    QPointer<QNetworkReply> reply(_network->get(request));
    const auto dropReply = qScopeGuard([reply] {
        if (reply)
            reply->deleteLater();
    });
    _reply = reply;
    // A copy in the coroutine frame, as the member cannot be read once the object is gone.
    const QString folder = _folder;
    bool written = true;
    connect(reply, &QNetworkReply::redirected, reply, [live = reply.data()](const QUrl& to) {
        if (mayFetch(to)) {
            emit live->redirectAllowed();
        } else {
            qCWarning(lcRunner, "[update] refused redirect to %s", qPrintable(to.toString()));
            live->abort();
        }
    });
    // A server that sends more than the manifest promised is cut off at
    // once: the digest would refuse the file anyway, after filling the disk.
    bool oversized = false;
    const qint64 limit = _sizeLimit;
    // Tests the announced length and the bytes on disk plus those waiting: with a limit of 1000,
    // 900 written and 100 waiting pass, 101 do not. Once set, oversized stays set.
    const auto tooLong = [&part, &oversized, limit](QNetworkReply* live, qint64 more) {
        const QVariant length = live->header(QNetworkRequest::ContentLengthHeader);
        oversized = oversized || (length.isValid() && length.toLongLong() > limit) || part.size() + more > limit;
        return oversized;
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, [live = reply.data(), &oversized, tooLong] {
        if (!oversized && tooLong(live, 0))
            live->abort();
    });
    connect(reply, &QNetworkReply::readyRead, reply, [live = reply.data(), &part, &written, &oversized, tooLong] {
        if (oversized)
            return;
        if (tooLong(live, live->bytesAvailable())) {
            live->abort();
            return;
        }
        // The write stands before the && so the reply is still drained after an earlier failure,
        // while written stays false.
        written = part.write(live->readAll()) >= 0 && written;
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        // The total is -1 while the length is unknown, and the percentage then stays put.
        // Multiplying first keeps the fraction: 512 of 2048 gives 25.
        if (total > 0)
            setState(kDownloading, int(received * 100 / total));
    });
    // A reply that has already finished will not emit the signal again, and waiting for it would
    // hang.
    if (!reply->isFinished()) {
        auto finished = qCoro(reply.data(), &QNetworkReply::finished);
        co_await std::move(finished);
    }
    // self is tested first because reading _closing needs a live object.
    if (!self || !reply || _closing) {
        QDir(folder).removeRecursively();
        co_return;
    }
    // Takes the bytes left over when the transfer ended, under the same limit.
    if (!oversized && !tooLong(reply.data(), reply->bytesAvailable()))
        written = part.write(reply->readAll()) >= 0 && written;
    reply->disconnect();
    part.close();
    if (oversized) {
        qCWarning(lcRunner, "[update] the package is larger than the %lld bytes announced", limit);
        fail(_pct);
        co_return;
    }
    if (!serverAnswered(reply->error()) || !written) {
        qCWarning(lcRunner, "[update] download failed: %s", qPrintable(reply->errorString()));
        QDir(_folder).removeRecursively();
        _folder.clear();
        setState(kErrorStatus, _pct);
        co_return;
    }
    const QString package = QDir(_folder).filePath(QString::fromLatin1(kPackageName));
    // QFile::rename does not replace an existing file, so the target name has to be free.
    QFile::remove(package);
    if (!QFile::rename(part.fileName(), package)) {
        fail(100);
        co_return;
    }
    // verify() is static and gets copies of its arguments, so the pool thread touches nothing of
    // this object.
    QFuture<bool> check = QtConcurrent::run(&UpdateManager::verify, package, _expectedSha.value_or(QString()));
    const bool verified = co_await check;
    if (!self || _closing)
        co_return;
    if (!verified) {
        qCWarning(lcRunner, "[update] %s is not the expected package", qPrintable(url.toString()));
        fail(100);
        co_return;
    }
    setState(kInstalling, 100);
    open(package);
}

void UpdateManager::open(const QString& packagePath)
{
    // Whether the installer came up is not ours to know: the application
    // quits either way, as the installer needs it gone.
    if (!QProcess::startDetached(openerProgram(), {packagePath}))
        qCWarning(lcRunner, "[update] cannot start %s", qPrintable(openerProgram()));
    setState(kDone, 100);
    // With this as context the quit is dropped if the object goes first. Until it fires, state()
    // reports "done".
    QTimer::singleShot(_options.quitDelay, this, [this] { _options.quit(); });
}

} // namespace orbvane
