#pragma once

#include <QStringList>
#include <QtGlobal>

namespace orbvane::test {

// Collects every Qt log line (all categories, debug included) while it
// lives; one at a time.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const;
    bool contains(const QString& text) const;

private:
    QtMessageHandler _previous;
};

} // namespace orbvane::test
