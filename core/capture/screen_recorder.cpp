/*
 * Records the X display by running ffmpeg as a child process. start builds the output path and
 * lets tryStart launch ffmpeg, first with sound and then without; only a process that outlives the
 * liveness wait is kept in _process, which is what recording() reports. stop takes the process
 * back out, ends it in steps of growing force and answers the path if a file with data is there.
 * _lastError keeps the reason of the latest failed attempt.
 */
#include "core/capture/screen_recorder.h"

#include "core/capture/capture_file_copy.h"
#include "core/capture/capture_names.h"

#include <QCoroProcess>
#include <QFileInfo>
#include <QProcess>

#include <signal.h>

namespace orbvane {

ScreenRecorder::ScreenRecorder(Locator locator, const Clock& clock, Waits waits)
    : _locator(std::move(locator)), _clock(clock), _waits(waits)
{
}

ScreenRecorder::ScreenRecorder(Locator locator, const Clock& clock) : ScreenRecorder(std::move(locator), clock, {}) {}

ScreenRecorder::~ScreenRecorder()
{
    // A recorder destroyed in mid-recording kills ffmpeg outright and waits one second at most, so
    // the file does not get ffmpeg's normal ending.
    if (_process) {
        _process->kill();
        _process->waitForFinished(1000);
    }
}

std::optional<QString> ScreenRecorder::findBinary()
{
    // The outer optional says whether the locator was asked, the inner one what it found, so a
    // miss is kept as well.
    if (!_found)
        _found = _locator ? _locator() : std::nullopt;
    return *_found;
}

QStringList ScreenRecorder::arguments(const QString& out, bool audio, const QString& display)
{
    // Order matters to ffmpeg: options apply to the input or output that follows them. The sound
    // input must be complete before the x11grab options begin, and the codec options must stand
    // between the last input and the output path.
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error")};
    if (audio)
        args << QStringLiteral("-f") << QStringLiteral("pulse") << QStringLiteral("-i") << QStringLiteral("default");
    args << QStringLiteral("-f") << QStringLiteral("x11grab") << QStringLiteral("-framerate") << QStringLiteral("30")
         << QStringLiteral("-i") << display;
    if (audio)
        args << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a") << QStringLiteral("128k");
    else
        args << QStringLiteral("-an");
    // mpdecimate drops frames that barely differ from the one before, and vfr lets the rest keep
    // their own times, so a still screen adds little. -y is needed because ffmpeg has no one to
    // ask when the silent attempt finds a file left by the first.
    args << QStringLiteral("-vf") << QStringLiteral("mpdecimate") << QStringLiteral("-fps_mode")
         << QStringLiteral("vfr") << QStringLiteral("-c:v") << QStringLiteral("libx265") << QStringLiteral("-preset")
         << QStringLiteral("fast") << QStringLiteral("-crf") << QStringLiteral("28") << QStringLiteral("-pix_fmt")
         << QStringLiteral("yuv420p") << QStringLiteral("-movflags") << QStringLiteral("+faststart")
         << QStringLiteral("-y") << out;
    return args;
}

QString ScreenRecorder::currentDisplay()
{
    const QString display = qEnvironmentVariable("DISPLAY");
    return display.isEmpty() ? QStringLiteral(":0") : display;
}

QCoro::Task<std::optional<QString>> ScreenRecorder::start(QString root)
{
    if (_process)
        // A copy: g++ 12 moves a member named by co_return.
        co_return QString(_outPath);
    const std::optional<QString> program = findBinary();
    if (!program || root.isEmpty())
        co_return std::nullopt;
    const QString notes = notesFolderOf(root);
    if (!ensureFolder(notes))
        co_return std::nullopt;
    const QString out = notes + QLatin1Char('/') + captureFileName(_clock, QStringLiteral("mp4"));
    _lastError.clear();
    for (const bool audio : {true, false}) {
        QCoro::Task<bool> attempt = tryStart(*program, arguments(out, audio, currentDisplay()));
        if (co_await attempt) {
            _outPath = out;
            co_return out;
        }
    }
    co_return std::nullopt;
}

QCoro::Task<bool> ScreenRecorder::tryStart(QString program, QStringList args)
{
    auto process = std::make_unique<QProcess>();
    // Shared with the handler, which stays connected for the whole recording, long after this
    // coroutine has ended.
    auto errors = std::make_shared<QString>();
    QProcess* raw = process.get();
    QObject::connect(raw, &QProcess::readyReadStandardError, raw, [raw, errors] {
        const QString chunk = QString::fromUtf8(raw->readAllStandardError());
        // The chunk is read either way, but appended only below the limit: 3999 characters plus a
        // chunk of 500 makes 4499, and after that nothing is added.
        if (errors->size() < kErrorChars)
            errors->append(chunk);
    });
    process->setProgram(program);
    process->setArguments(args);
    process->start();
    QCoro::Task<bool> starting = qCoro(*process).waitForStarted(std::chrono::milliseconds(5000));
    if (!co_await starting) {
        _lastError = process->errorString();
        co_return false;
    }
    QCoro::Task<bool> waiting = qCoro(*process).waitForFinished(_waits.liveness);
    // Any exit this early counts as a failure, whatever the exit code. The state is tested too,
    // because waitForFinished also answers false for a process that has already ended.
    if (co_await waiting || process->state() == QProcess::NotRunning) {
        if (errors->size() < kErrorChars)
            errors->append(QString::fromUtf8(process->readAllStandardError()));
        _lastError = errors->trimmed();
        co_return false;
    }
    _process = std::move(process);
    co_return true;
}

QCoro::Task<std::optional<QString>> ScreenRecorder::stop()
{
    // Both members are emptied before the first co_await, so recording() is false at once and a
    // second stop finds nothing to end.
    std::unique_ptr<QProcess> process = std::move(_process);
    const QString out = std::exchange(_outPath, QString());
    if (!process)
        co_return std::nullopt;
    if (process->state() != QProcess::NotRunning) {
        // "q" on standard input makes ffmpeg finish the file properly. With the default waits,
        // SIGINT follows after 8 seconds and the kill after 4 more.
        process->write("q");
        QCoro::Task<bool> quitting = qCoro(*process).waitForFinished(_waits.quit);
        if (!co_await quitting) {
            ::kill(static_cast<pid_t>(process->processId()), SIGINT);
            QCoro::Task<bool> interrupted = qCoro(*process).waitForFinished(_waits.interrupt);
            if (!co_await interrupted)
                process->kill();
        }
    }
    const QFileInfo info(out);
    if (info.isFile() && info.size() > 0)
        co_return out;
    co_return std::nullopt;
}

bool ScreenRecorder::lastErrorLooksLikePermission() const
{
    return looksLikePermissionError(_lastError);
}

bool looksLikePermissionError(const QString& error)
{
    // Lower-casing first lets "Permission denied" match "permission".
    const QString lower = error.toLower();
    for (const char* word : {"input/output error", "permission", "not permitted", "operation not authorized"}) {
        if (lower.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

} // namespace orbvane
