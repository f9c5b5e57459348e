#pragma once

#include "core/relay/fd_exhaustion.h"

#include <QString>

#include <exception>
#include <optional>

namespace orbvane {

class Clock;
class ErrorReporter;

// The app's recording FdExhaustion: a process that ran out of file
// descriptors cannot open a socket or read a folder any more, and only a
// restart cures it. Network and file code hand their failures to noteIf();
// a detection is noted in the error log and kept for 5 minutes as a pending
// restart, which the file server's controller takes (takeDetection) and
// turns into an app restart. Lives on the event loop.
class FdExhaustionRecorder : public FdExhaustion {
public:
    static constexpr qint64 kPendingMs = 300'000;

    // An error's operating-system part: errno and its text.
    struct OsError {
        int code = 0;
        QString message;
    };

    FdExhaustionRecorder(ErrorReporter& reporter, Clock& clock);

    // EMFILE or ENFILE, or a text that says so (also "no buffer space").
    static bool looksLike(const std::optional<OsError>& os, const QString& errorText);
    static bool looksLike(const std::exception& error);
    // The operating-system error a failure carries: a std::system_error's.
    static std::optional<OsError> osErrorOf(const std::exception& error);

    // True (and recorded under `place`) when the error shows exhaustion.
    bool noteIf(const QString& error, const QString& place) override;
    bool noteIf(const std::exception& error, const QString& place);

    // A detection within the last 5 minutes that nobody took yet.
    bool pendingRestart() const;
    std::optional<Detection> takeDetection() override;
    // Detections during this run.
    int count() const { return _count; }

    // Addresses cut to their scheme and host: failures name their request,
    // and relay paths carry the access token, which the log must not hold.
    static QString withoutAddressPaths(const QString& text);

private:
    bool record(const std::optional<OsError>& os, const QString& errorText, const QString& place);

    ErrorReporter& _reporter;
    Clock& _clock;
    std::optional<qint64> _lastMs;
    QString _lastPlace;
    int _count = 0;
};

} // namespace orbvane
