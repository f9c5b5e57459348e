#include "core/http/http_date.h"

#include <cstdio>

namespace orbvane {

QByteArray httpDate(const QDateTime& time)
{
    static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto utc = time.toUTC();
    const auto date = utc.date();
    const auto clock = utc.time();
    char out[40];
    std::snprintf(out, sizeof out, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[date.dayOfWeek() - 1], date.day(),
                  months[date.month() - 1], date.year(), clock.hour(), clock.minute(), clock.second());
    return QByteArray(out);
}

} // namespace orbvane
