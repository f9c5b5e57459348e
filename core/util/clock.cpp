/*
 * Reads the system's wall clock, which can jump when the time is set.
 */
#include "core/util/clock.h"

#include <QDateTime>

namespace orbvane {

qint64 SystemClock::nowMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace orbvane
