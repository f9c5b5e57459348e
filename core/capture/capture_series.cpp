/*
 * Names the files of one batch: the stamp is fixed at construction, so names stay together however
 * long the batch takes, and only the counter moves.
 */
#include "core/capture/capture_series.h"

#include "core/capture/capture_names.h"

namespace orbvane {

CaptureSeries::CaptureSeries(const QDateTime& local, QString ext) : _stamp(captureStamp(local)), _ext(std::move(ext)) {}

QString CaptureSeries::nextName(const QString& extOverride)
{
    ++_counter;
    const QString ext = extOverride.isEmpty() ? _ext : extOverride;
    return _stamp + QLatin1Char('_') + QStringLiteral("%1").arg(_counter, 2, 10, QLatin1Char('0')) + QLatin1Char('.') +
           ext;
}

} // namespace orbvane
