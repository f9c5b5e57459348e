/*
 * Swaps in a Qt message handler that appends to a list shared by the whole process, and puts the
 * former handler back on destruction. Starting a capture empties the list.
 */
#include "tests/core/p2p/log_capture.h"

#include <QLoggingCategory>

#include <mutex>

namespace orbvane::test {
namespace {

// Qt may call the handler from any thread that logs, so reads and writes of the list both take
// this lock.
std::mutex captureMutex;
QStringList captured;

void collect(QtMsgType, const QMessageLogContext&, const QString& message)
{
    const std::lock_guard lock(captureMutex);
    captured.append(message);
}

} // namespace

LogCapture::LogCapture()
{
    {
        const std::lock_guard lock(captureMutex);
        captured.clear();
    }
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    _previous = qInstallMessageHandler(collect);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(_previous);
    QLoggingCategory::setFilterRules(QString());
}

QStringList LogCapture::lines() const
{
    const std::lock_guard lock(captureMutex);
    return captured;
}

bool LogCapture::contains(const QString& text) const
{
    const std::lock_guard lock(captureMutex);
    for (const QString& line : captured)
        if (line.contains(text))
            return true;
    return false;
}

} // namespace orbvane::test
