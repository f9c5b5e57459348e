/*
 * Stateless helpers that compute waits in milliseconds and pick one peer list by precedence.
 */
#include "core/fileserver/sync_schedule.h"

#include <algorithm>
#include <iterator>

namespace orbvane::fileserver {
namespace {

constexpr qint64 kMinPollMs = 4'000;
constexpr qint64 kMaxPollMs = 180'000;
constexpr qint64 kPollCostFactor = 8;
constexpr qint64 kMissBackoffSeconds[] = {60, 120, 300, 600, 1200};

} // namespace

qint64 nextPollDelayMs(qint64 tookMs)
{
    // A 2000 ms poll gives 16000; 100 ms gives 800, raised to 4000.
    return std::clamp(tookMs * kPollCostFactor, kMinPollMs, kMaxPollMs);
}

QStringList effectivePeerSegs(const QStringList& stored, const QStringList& given, const QStringList& last)
{
    if (!given.isEmpty())
        return given;
    if (!last.isEmpty())
        return last;
    return stored;
}

qint64 missBackoffMs(int misses)
{
    const int last = int(std::size(kMissBackoffSeconds)) - 1;
    // Two earlier misses give 300000 ms; the clamp keeps any count inside the table.
    return kMissBackoffSeconds[std::clamp(misses, 0, last)] * 1000;
}

} // namespace orbvane::fileserver
