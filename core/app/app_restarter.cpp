/*
 * Replaces the running process by a new instance, at a limited rate. restart() asks allowedNow(),
 * records the attempt, launches through the configured starter and, only after a good start, arms
 * the timer that runs the quit action. The stamp file carries the time to the next process, whose
 * own memory of it starts out empty; while the reporter has no log folder, the limit rests on
 * memory alone.
 */
#include "core/app/app_restarter.h"

#include "core/diagnostics/error_reporter.h"
#include "core/util/atomic_file.h"
#include "core/util/clock.h"
#include "core/util/log_categories.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>

namespace orbvane {

namespace {

const QString kPlace = QStringLiteral("AppRestarter.restart");

tl::expected<void, QString> startDetached(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // The member form leaves the reason for a failure in errorString(), and the started process
    // lives on after this object is gone.
    if (!process.startDetached())
        return tl::unexpected(QStringLiteral("cannot start %1: %2").arg(program, process.errorString()));
    return {};
}

} // namespace

AppRestarter::AppRestarter(ErrorReporter& reporter, Clock& clock, TimerSource& timers, Options options)
    : _reporter(reporter), _clock(clock), _timers(timers), _options(std::move(options))
{
    // Arguments given without a program are replaced too. mid(1) drops the program's own name,
    // which the new instance would otherwise get as an extra argument.
    if (_options.program.isEmpty()) {
        _options.program = QCoreApplication::applicationFilePath();
        _options.arguments = QCoreApplication::arguments().mid(1);
    }
    if (!_options.start)
        _options.start = startDetached;
    if (!_options.quit)
        _options.quit = [] { QCoreApplication::exit(0); };
}

bool AppRestarter::restart(const QString& reason)
{
    if (!allowedNow())
        return false;
    const qint64 now = _clock.nowMs();
    // Recorded before the launch, so the new process finds the stamp already in place.
    _lastRestartMs = now;
    writeStamp(now);
    _reporter.note(QStringLiteral("Автоперезапуск приложения: ") + reason, kPlace);
    const auto started = _options.program.isEmpty()
                             ? tl::expected<void, QString>(tl::unexpected(QStringLiteral("no executable to start")))
                             : _options.start(_options.program, _options.arguments);
    if (!started) {
        _reporter.note(QStringLiteral("Автоперезапуск не удался: ") + started.error(), kPlace);
        return false;
    }
    // Quitting from the timer lets the caller still receive its true.
    _quitTimer = _timers.oneShot(kQuitDelayMs, _options.quit);
    return true;
}

bool AppRestarter::allowedNow()
{
    // The file is read only while this process has made no attempt of its own. With the last
    // restart at 0 ms, a call at 1,799,999 ms is refused and one at 1,800,000 ms is allowed.
    const std::optional<qint64> last = _lastRestartMs ? _lastRestartMs : readStamp();
    return !last || _clock.nowMs() - *last >= kMinGapMs;
}

std::optional<QString> AppRestarter::stampFile() const
{
    const QString folder = _reporter.logFolder();
    if (folder.isEmpty())
        return std::nullopt;
    return QDir(folder).filePath(QString::fromLatin1(kStampFileName));
}

std::optional<qint64> AppRestarter::readStamp() const
{
    const auto path = stampFile();
    if (!path)
        return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = QString::fromUtf8(file.readAll()).trimmed();
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    return time.toMSecsSinceEpoch();
}

void AppRestarter::writeStamp(qint64 ms) const
{
    const auto path = stampFile();
    if (!path)
        return;
    const QByteArray text = QDateTime::fromMSecsSinceEpoch(ms).toString(Qt::ISODateWithMs).toUtf8();
    // A stamp that cannot be written only loosens the limit to this run.
    if (const auto written = writeFileAtomically(*path, text); !written)
        qCWarning(lcApp).noquote() << "restart stamp not written:" << written.error();
}

} // namespace orbvane
