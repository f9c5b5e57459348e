#pragma once

#include <QByteArray>
#include <QDateTime>

namespace orbvane {

// The IMF-fixdate form of HTTP ("Sun, 06 Nov 1994 08:49:37 GMT"), always in
// English and UTC whatever the locale.
QByteArray httpDate(const QDateTime& time);
// The same for seconds since the Unix epoch.
QByteArray httpDateFromEpoch(qint64 secs);

} // namespace orbvane
