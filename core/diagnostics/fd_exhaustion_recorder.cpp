/*
 * Turns failures into a pending restart. Both noteIf() forms reduce an error to an optional errno
 * and a text and meet in record(), which does nothing unless looksLike() agrees; otherwise it
 * keeps the time and place, raises the count and leaves a note with the ErrorReporter.
 * pendingRestart() goes by the age of that time, and takeDetection() hands the detection out once.
 * The members have no lock, so calls must not overlap across threads.
 */
#include "core/diagnostics/fd_exhaustion_recorder.h"

#include "core/diagnostics/error_reporter.h"
#include "core/util/clock.h"

#include <QRegularExpression>

#include <array>
#include <cerrno>
#include <system_error>

namespace orbvane {

FdExhaustionRecorder::FdExhaustionRecorder(ErrorReporter& reporter, Clock& clock) : _reporter(reporter), _clock(clock)
{
}

std::optional<FdExhaustionRecorder::OsError> FdExhaustionRecorder::osErrorOf(const std::exception& error)
{
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
        // Only codes of these two categories can be compared with errno values; a number from
        // another category could equal EMFILE by chance, so it is dropped and the text alone
        // decides.
        const auto& category = system->code().category();
        if (category == std::system_category() || category == std::generic_category())
            return OsError{system->code().value(), QString::fromStdString(system->code().message())};
    }
    return std::nullopt;
}

bool FdExhaustionRecorder::looksLike(const std::optional<OsError>& os, const QString& errorText)
{
    if (os && (os->code == ENFILE || os->code == EMFILE))
        return true;
    // Lower-cased here, so every sign below has to be written in lower case to match.
    const QString text = ((os ? os->message : QString()) + u' ' + errorText).toLower();
    static const std::array<QString, 4> kSigns{
        QStringLiteral("too many open files"),
        QStringLiteral("too many open"),
        QStringLiteral("слишком много открытых файлов"),
        QStringLiteral("no buffer space"),
    };
    for (const QString& sign : kSigns) {
        if (text.contains(sign))
            return true;
    }
    return false;
}

bool FdExhaustionRecorder::looksLike(const std::exception& error)
{
    return looksLike(osErrorOf(error), QString::fromUtf8(error.what()));
}

bool FdExhaustionRecorder::noteIf(const QString& error, const QString& place)
{
    return record(std::nullopt, error, place);
}

bool FdExhaustionRecorder::noteIf(const std::exception& error, const QString& place)
{
    return record(osErrorOf(error), QString::fromUtf8(error.what()), place);
}

bool FdExhaustionRecorder::record(const std::optional<OsError>& os, const QString& errorText, const QString& place)
{
    if (!looksLike(os, errorText))
        return false;
    // A new detection replaces the time and place of an untaken one, so the window runs from the
    // latest.
    _lastMs = _clock.nowMs();
    _lastPlace = place;
    ++_count;
    _reporter.note(QStringLiteral("Кончились файловые дескрипторы (") + withoutAddressPaths(errorText) +
                       QStringLiteral("). Изнутри процесса это не лечится: ни новый сокет, ни чтение каталога уже "
                                      "не открыть — нужен перезапуск приложения. Случай №") +
                       QString::number(_count) + QStringLiteral(" за запуск."),
                   place);
    return true;
}

bool FdExhaustionRecorder::pendingRestart() const
{
    // Still pending at 299,999 ms, no longer at 300,000.
    return _lastMs && _clock.nowMs() - *_lastMs < kPendingMs;
}

std::optional<FdExhaustionRecorder::Detection> FdExhaustionRecorder::takeDetection()
{
    if (!pendingRestart())
        return std::nullopt;
    // Copied before the place is cleared. The count stays, since it numbers detections over the
    // whole run.
    Detection detection{_lastPlace, _count};
    _lastMs.reset();
    _lastPlace.clear();
    return detection;
}

QString FdExhaustionRecorder::withoutAddressPaths(const QString& text)
{
    static const QRegularExpression kAddress(
        QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://)(?:[^/\\s@]*@)?([^/\\s?#]+)\\S*?(?=[:,;.]?(?:\\s|$))"));
    QString cleaned = text;
    return cleaned.replace(kAddress, QStringLiteral("\\1\\2"));
}

} // namespace orbvane
