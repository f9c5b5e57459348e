#pragma once

#include "core/util/timer_source.h"

#include <QString>
#include <QStringList>

#include <tl/expected.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace orbvane {

class Clock;
class ErrorReporter;

// Restarts the app when something only a restart cures (descriptors used
// up, the relay no longer sees this device): a new instance of our own
// executable with our arguments, then an orderly quit. At most once in 30
// minutes, also across restarts: the time of the last one is kept in memory
// and in ".last-auto-restart" beside the error log, so a restart loop turns
// at most once per half hour. A stamp that cannot be read counts as no
// earlier restart. A relaunch that fails leaves this process running, noted
// in the error log, and still counts as the half hour's restart.
// Lives on the event loop.
class AppRestarter {
public:
    static constexpr const char* kStampFileName = ".last-auto-restart";
    static constexpr qint64 kMinGapMs = 30 * 60 * 1000;
    static constexpr qint64 kQuitDelayMs = 1000;

    // Starts a detached process; says why it could not.
    using Starter = std::function<tl::expected<void, QString>(const QString& program, const QStringList& arguments)>;

    struct Options {
        // The instance to start; empty: this executable with this run's
        // arguments.
        QString program;
        QStringList arguments;
        // Empty: QProcess::startDetached.
        Starter start;
        // Empty: QCoreApplication::exit(0).
        std::function<void()> quit;
    };

    AppRestarter(ErrorReporter& reporter, Clock& clock, TimerSource& timers, Options options = {});

    // False when a restart is not allowed now or the new instance did not
    // start; true once it started, with the quit 1 s away.
    bool restart(const QString& reason);
    bool allowedNow();

    // Beside the error log; none while its path is unset.
    std::optional<QString> stampFile() const;
    std::optional<qint64> readStamp() const;
    void writeStamp(qint64 ms) const;

private:
    ErrorReporter& _reporter;
    Clock& _clock;
    TimerSource& _timers;
    Options _options;
    std::optional<qint64> _lastRestartMs;
    std::unique_ptr<TimerHandle> _quitTimer;
};

} // namespace orbvane
