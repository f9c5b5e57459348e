#pragma once

#include "core/concurrency/serial_executor.h"
#include "core/diagnostics/ui_generation_notifier.h"
#include "core/util/timer_source.h"

#include <QCoroTask>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <memory>
#include <optional>
#include <utility>

namespace orbvane {

class Clock;
class VpnPlatformChannel;

// The local log of UI errors and of the notes services leave about what went
// wrong ("ui-errors.log" in the app's data folder), and the self-heal that
// rebuilds the view tree after a view failed to build.
//
// One reporter lives for the run, made before anything else so that early
// failures are kept: until install() knows the folder, up to 50 entries wait
// in memory. Entries are written one after another on a lane of their own,
// so the UI never waits for the disk and two entries never interleave. The
// same signature (kind, first message line, first three stack lines) seen
// again within 10 s is not written again. The file is kept under 512 KiB by
// cutting it to its last 192 KiB.
//
// record() and note() may be called from any thread (Qt's message handler
// runs on the thread that logs); the rest belongs to the event loop.
//
// A note's text goes to the file as given: never pass a password, token or
// key in it.
class ErrorReporter {
public:
    static constexpr const char* kLogFileName = "ui-errors.log";
    static constexpr const char* kNoteKind = "NOTE";
    static constexpr const char* kAsyncKind = "ASYNC";
    // Errors that Qt reports through its message handler.
    static constexpr const char* kToolkitKind = "QT";
    static constexpr const char* kPlatformWord = "macos";
    static constexpr qint64 kRepeatWindowMs = 10'000;
    static constexpr qint64 kCapBytes = 524'288;
    static constexpr qint64 kKeepBytes = 196'608;
    static constexpr int kMaxPending = 50;
    static constexpr int kMaxStackLines = 40;
    static constexpr qint64 kHealWindowMs = 600'000;
    static constexpr int kMaxHealsPerWindow = 3;
    static constexpr qint64 kHealStepMs = 200;

    ErrorReporter(Clock& clock, TimerSource& timers);
    // Takes the hooks back when this reporter holds them; waits for the
    // entries still being written.
    ~ErrorReporter();
    ErrorReporter(const ErrorReporter&) = delete;
    ErrorReporter& operator=(const ErrorReporter&) = delete;

    // Once per reporter (later calls do nothing): takes Qt's message handler
    // (critical and fatal messages are recorded, then handed on), asks the
    // runner for the version tag, then sets the log in `supportDir` and
    // writes what waited. Never throws; a runner without "appVersion" leaves
    // the tag empty, a folder that cannot be made leaves the log unset.
    QCoro::Task<void> install(VpnPlatformChannel& channel, QString supportDir);

    // Sets "<dir>/ui-errors.log" as the log and writes the waiting entries
    // there, in their order. False (and the log stays unset) when the folder
    // cannot be made.
    bool setLogFolder(const QString& dir);
    void setVersionTag(const QString& tag);

    // A NOTE entry; `where` names the place as "Class.method".
    void note(const QString& message, const QString& where = {});
    // Never throws.
    void record(const QString& kind, const QString& message, const std::optional<QString>& stack = std::nullopt,
                const QString& where = {});
    // Completes once every entry recorded so far has been handled.
    QCoro::Task<void> idle();
    // The same, blocking up to `ms`: only for a process about to end.
    void waitForWrites(int ms);

    // The log file, none until install() set it.
    std::optional<QString> logPath() const;
    // The folder of the log; empty while the log is unset.
    QString logFolder() const;
    // How many entries wait for the log to be set.
    int pendingCount() const;

    // --- self-heal ------------------------------------------------------------
    // A view failed to build: heal at most 3 times in 10 minutes, 200, 400
    // and 600 ms after the request; a request while one waits is dropped.
    void scheduleSelfHeal();
    void healNow();
    UiGenerationNotifier& uiGeneration() { return _uiGeneration; }

    // Runs a task that nobody awaits; a failure it ends with is recorded as
    // ASYNC by the installed reporter (if any) and logged. The one way to
    // let a task go: scripts/check fails on a task dropped any other way,
    // whose failure nobody would ever see.
    static void runDetached(QCoro::Task<void> task);
    // The same for a task whose result nobody reads.
    template <typename T>
    static void runDetached(QCoro::Task<T> task)
    {
        runDetached([](QCoro::Task<T> running) -> QCoro::Task<void> { co_await std::move(running); }(std::move(task)));
    }
    // The reporter that holds the hooks, or null.
    static ErrorReporter* installed();

private:
    struct LogState;

    QString entryText(const QString& kind, const QString& message, const std::optional<QString>& stack,
                      const QString& where, qint64 nowMs) const;
    static void writeEntry(LogState& log, const QString& entry);

    Clock& _clock;
    TimerSource& _timers;
    // One thread: the writes are short, and the lane keeps their order.
    QThreadPool _pool;
    SerialExecutor _lane;
    std::shared_ptr<LogState> _log;

    mutable QMutex _mutex; // guards what record() touches
    QHash<QString, qint64> _lastSeen;
    QString _versionTag;
    // Known at once to readers; the lane switches to it in its own order.
    std::optional<QString> _logPath;

    bool _installed = false;
    UiGenerationNotifier _uiGeneration;
    std::optional<qint64> _healWindowStartMs;
    int _healCount = 0;
    std::unique_ptr<TimerHandle> _healTimer;
};

} // namespace orbvane
