/*
 * Turns a moment into HTTP's date text; the QDateTime form reduces to epoch seconds, so both share
 * one formatter.
 */
#include "core/http/http_date.h"

#include <cstdio>
#include <ctime>

namespace orbvane {

QByteArray httpDate(const QDateTime& time)
{
    return httpDateFromEpoch(time.toSecsSinceEpoch());
}

QByteArray httpDateFromEpoch(qint64 secs)
{
    static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const time_t t = static_cast<time_t>(secs);
    struct tm utc;
    gmtime_r(&t, &utc);
    char out[40];
    // tm_wday counts from Sunday as 0 while the table starts at Monday: Sunday gives (0 + 6) % 7 =
    // 6, the last entry.
    std::snprintf(out, sizeof out, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[(utc.tm_wday + 6) % 7], utc.tm_mday,
                  months[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return QByteArray(out);
}

} // namespace orbvane
