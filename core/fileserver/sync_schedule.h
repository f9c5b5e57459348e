#pragma once

#include <QString>
#include <QStringList>

// When the file server looks again: the folder poll's spacing, the peer
// list a pass takes and how long a missed device is left out.
namespace orbvane::fileserver {

// The wait after a poll that took `tookMs`: 8 times as long, within 4 s
// and 180 s.
qint64 nextPollDelayMs(qint64 tookMs);
// `given` when non-empty, else `last` when non-empty, else `stored`.
QStringList effectivePeerSegs(const QStringList& stored, const QStringList& given, const QStringList& last);
// How long unforced passes leave a device out after it was missed `misses`
// times before this miss: 60, 120, 300, 600, then 1200 s.
qint64 missBackoffMs(int misses);

} // namespace orbvane::fileserver
