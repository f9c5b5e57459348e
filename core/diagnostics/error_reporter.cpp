/*
 * Writes errors to a log file of limited size and paces how often the UI generation is raised.
 * Entries come through record, from direct callers, from Qt's message handler and from tasks given
 * to runDetached; record drops recent repeats, formats the text and queues writeEntry on a
 * single-thread lane. LogState is shared with those jobs and holds entries back until setLogFolder
 * supplies a path. _mutex guards the version tag, the repeat table and the path shown to callers,
 * while LogState has a mutex of its own. install hooks the handler first, so errors during the
 * rest of its work are caught too.
 */
#include "core/diagnostics/error_reporter.h"

#include "core/util/atomic_file.h"
#include "core/util/clock.h"
#include "core/util/log_categories.h"
#include "core/util/owner_only.h"
#include "core/vpn/vpn_platform_channel.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutexLocker>

#include <atomic>
#include <cstdio>
#include <exception>

namespace orbvane {

// What the writing lane owns: the log's place and the entries that wait for
// it. Shared with the lane's jobs, which may outlive a moment of the
// reporter's own state.
struct ErrorReporter::LogState {
    mutable QMutex mutex;
    std::optional<QString> path;
    QStringList pending;
};

namespace {

// Atomic because Qt calls the message handler on whichever thread logs.
std::atomic<ErrorReporter*> activeReporter{nullptr};
QtMessageHandler previousHandler = nullptr;
// Recording may itself log (a failing write); that must not loop back.
thread_local bool insideHandler = false;
// Bounds the wait, so a stuck disk cannot hold up a dying process for longer than two seconds.
constexpr int kFatalWriteWaitMs = 2000;

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    ErrorReporter* reporter = activeReporter.load();
    // Only critical and fatal messages are recorded. Warnings pass straight on, and recorded
    // messages are still forwarded below.
    if (reporter && !insideHandler && (type == QtCriticalMsg || type == QtFatalMsg)) {
        insideHandler = true;
        reporter->record(QString::fromLatin1(ErrorReporter::kToolkitKind), message, std::nullopt,
                         QString::fromUtf8(context.category ? context.category : ""));
        // A fatal message ends the process next: the entry must be on disk.
        if (type == QtFatalMsg)
            reporter->waitForWrites(kFatalWriteWaitMs);
        insideHandler = false;
    }
    if (previousHandler) {
        previousHandler(type, context, message);
        return;
    }
    const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit();
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
}

QString firstLine(const QString& text)
{
    const qsizetype end = text.indexOf(u'\n');
    return end < 0 ? text : text.left(end);
}

QString localIsoTime(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(Qt::ISODateWithMs);
}

} // namespace

ErrorReporter::ErrorReporter(Clock& clock, TimerSource& timers)
    : _clock(clock), _timers(timers), _lane(_pool), _log(std::make_shared<LogState>())
{
    _pool.setMaxThreadCount(1);
}

ErrorReporter::~ErrorReporter()
{
    // compare_exchange needs a variable it can overwrite. It succeeds only for the active
    // reporter, so destroying another one leaves the handler alone.
    ErrorReporter* self = this;
    if (activeReporter.compare_exchange_strong(self, nullptr))
        qInstallMessageHandler(previousHandler);
    // Queued writes finish before the members go away.
    _pool.waitForDone();
}

ErrorReporter* ErrorReporter::installed()
{
    return activeReporter.load();
}

QCoro::Task<void> ErrorReporter::install(VpnPlatformChannel& channel, QString supportDir)
{
    if (_installed)
        co_return;
    // Set before the first co_await, so a second call made while the version is being asked for
    // returns at once.
    _installed = true;
    ErrorReporter* none = nullptr;
    if (activeReporter.compare_exchange_strong(none, this))
        previousHandler = qInstallMessageHandler(messageHandler);
    // A failure here costs only the version tag; the log folder is still set below.
    try {
        auto asking = channel.appVersion();
        const AppVersionInfo version = co_await asking;
        // Name "1.2" with code 34 gives the tag "1.2+34", which entries show as "v1.2+34". Entries
        // recorded before this point carry no tag.
        if (!version.name.isEmpty())
            setVersionTag(version.name + u'+' + QString::number(version.code));
    } catch (const std::exception& error) {
        qCWarning(lcApp).noquote() << "error log: no version tag:" << error.what();
    }
    if (!setLogFolder(supportDir))
        qCWarning(lcApp).noquote() << "error log: cannot use the folder" << supportDir;
}

bool ErrorReporter::setLogFolder(const QString& dir)
{
    // The log quotes what went wrong, addresses and names included.
    if (dir.isEmpty() || !makeOwnerOnlyFolder(dir))
        return false;
    restrictToOwner(QDir(dir).filePath(QString::fromLatin1(kLogFileName)));
    const QString path = QDir(dir).filePath(QString::fromLatin1(kLogFileName));
    {
        QMutexLocker lock(&_mutex);
        _logPath = path;
    }
    // The path is set on the lane, so entries queued before it land in the
    // file before the ones that waited, and the waiting ones keep their order.
    auto log = _log;
    _lane.run([log, path] {
        QStringList waiting;
        {
            QMutexLocker lock(&log->mutex);
            log->path = path;
            // Swapped out under the lock but written after it is released: writeEntry takes the
            // same mutex, which is not recursive, so calling it with the lock held would deadlock.
            waiting.swap(log->pending);
        }
        for (const QString& entry : waiting)
            writeEntry(*log, entry);
    });
    return true;
}

void ErrorReporter::setVersionTag(const QString& tag)
{
    QMutexLocker lock(&_mutex);
    _versionTag = tag;
}

void ErrorReporter::note(const QString& message, const QString& where)
{
    record(QString::fromLatin1(kNoteKind), message, std::nullopt, where);
}

void ErrorReporter::record(const QString& kind, const QString& message, const std::optional<QString>& stack,
                           const QString& where)
{
    try {
        const QStringList stackLines = stack ? stack->split(u'\n') : QStringList();
        // Two errors count as the same when kind, first message line and first three stack lines
        // agree; differences further down, or in where, do not separate them.
        const QString signature = kind + u'|' + firstLine(message) + u'|' + stackLines.mid(0, 3).join(u'|');
        const qint64 now = _clock.nowMs();
        QString entry;
        {
            QMutexLocker lock(&_mutex);
            const auto seen = _lastSeen.constFind(signature);
            const bool repeat = seen != _lastSeen.cend() && now - *seen < kRepeatWindowMs;
            // The time is renewed for a dropped repeat as well. An error that keeps coming at gaps
            // shorter than kRepeatWindowMs is therefore written once, and again only after a pause
            // of at least that length.
            _lastSeen.insert(signature, now);
            if (repeat)
                return;
            // entryText reads _versionTag, so it must be called with _mutex held.
            entry = entryText(kind, message, stack, where, now);
        }
        auto log = _log;
        // The job holds the shared LogState and not this object.
        _lane.run([log, entry] { writeEntry(*log, entry); });
    } catch (const std::exception& error) {
        // Goes to stderr directly, since a Qt message from here could lead back into record.
        std::fprintf(stderr, "error log: entry lost: %s\n", error.what());
    }
}

QString ErrorReporter::entryText(const QString& kind, const QString& message, const std::optional<QString>& stack,
                                 const QString& where, qint64 nowMs) const
{
    QString header = QString(8, QChar(0x2500)) + u' ' + localIsoTime(nowMs) + QStringLiteral(" · ") + kind;
    if (!_versionTag.isEmpty())
        header += QStringLiteral(" · v") + _versionTag;
    header += QStringLiteral(" · ") + QString::fromLatin1(kPlatformWord);
    QString entry = header + u'\n' + message.trimmed() + u'\n';
    if (!where.isEmpty())
        entry += QStringLiteral("где: ") + where.trimmed() + u'\n';
    if (stack && !stack->isEmpty())
        entry += stack->split(u'\n').mid(0, kMaxStackLines).join(u'\n') + u'\n';
    return entry;
}

void ErrorReporter::writeEntry(LogState& log, const QString& entry)
{
    std::optional<QString> path;
    {
        QMutexLocker lock(&log.mutex);
        if (!log.path) {
            // Without a path the entry waits. Once kMaxPending entries are waiting, newer ones are
            // dropped and the oldest stay.
            if (log.pending.size() < kMaxPending)
                log.pending.append(entry);
            return;
        }
        path = log.path;
    }
    QFile file(*path);
    // Must be asked before open, which creates a missing file.
    const bool created = !file.exists();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        std::fprintf(stderr, "error log: cannot open %s\n", qPrintable(*path));
        return;
    }
    if (created)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(entry.toUtf8());
    file.flush();
    const qint64 size = file.size();
    file.close();
    if (size <= kCapBytes)
        return;
    QFile whole(*path);
    if (!whole.open(QIODevice::ReadOnly))
        return;
    // The cut counts bytes, not entries, so the kept text can begin in the middle of an entry. The
    // newest entry is at the end and is the last thing to be lost.
    const QByteArray tail = whole.readAll().right(kKeepBytes);
    whole.close();
    if (const auto written = writeFileAtomically(*path, tail, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        !written)
        std::fprintf(stderr, "error log: cannot cut %s: %s\n", qPrintable(*path), qPrintable(written.error()));
}

QCoro::Task<void> ErrorReporter::idle()
{
    // The lane runs jobs in order, so when this empty one is done, everything queued before it is
    // done as well.
    auto done = _lane.run([] {});
    co_await done;
}

// Blocks the calling thread for up to ms, unlike idle, which suspends its caller. The fatal path
// needs this because the event loop will not run again.
void ErrorReporter::waitForWrites(int ms)
{
    _pool.waitForDone(ms);
}

std::optional<QString> ErrorReporter::logPath() const
{
    QMutexLocker lock(&_mutex);
    return _logPath;
}

QString ErrorReporter::logFolder() const
{
    const auto path = logPath();
    return path ? QFileInfo(*path).absolutePath() : QString();
}

int ErrorReporter::pendingCount() const
{
    QMutexLocker lock(&_log->mutex);
    return int(_log->pending.size());
}

void ErrorReporter::scheduleSelfHeal()
{
    // Requests made while a heal is already waiting are absorbed by it.
    if (_healTimer && _healTimer->isActive())
        return;
    const qint64 now = _clock.nowMs();
    // The window starts at its first heal and does not slide: the count returns to zero only at a
    // request made more than kHealWindowMs after that start.
    if (!_healWindowStartMs || now - *_healWindowStartMs > kHealWindowMs) {
        _healWindowStartMs = now;
        _healCount = 0;
    }
    if (_healCount >= kMaxHealsPerWindow)
        return;
    // Raised before the delay is worked out, so the first heal waits one kHealStepMs, the second
    // two and the third three, until kMaxHealsPerWindow is reached.
    ++_healCount;
    _healTimer = _timers.oneShot(kHealStepMs * _healCount, [this] { healNow(); });
}

void ErrorReporter::healNow()
{
    _uiGeneration.raise();
}

void ErrorReporter::runDetached(QCoro::Task<void> task)
{
    // The task is a parameter, not a capture: parameters move into the coroutine's frame and live
    // as long as it does, while captures would die with this temporary lambda.
    [](QCoro::Task<void> running) -> QCoro::Task<void> {
        try {
            co_await std::move(running);
        } catch (const std::exception& error) {
            if (ErrorReporter* reporter = installed())
                reporter->record(QString::fromLatin1(kAsyncKind), QString::fromUtf8(error.what()));
            // A warning is not recorded by messageHandler, so the failure is not entered a second
            // time; it also shows when no reporter is installed.
            qCWarning(lcApp).noquote() << "unhandled failure:" << error.what();
        } catch (...) {
            if (ErrorReporter* reporter = installed())
                reporter->record(QString::fromLatin1(kAsyncKind), QStringLiteral("unknown exception"));
            qCWarning(lcApp) << "unhandled failure of an unknown kind";
        }
    }(std::move(task));
}

} // namespace orbvane
