/*
 * Backs each handle with a QTimer it owns, so destroying the handle stops the timer and drops its
 * connection. One-shot and periodic timers differ only in the single-shot flag.
 */
#include "core/util/qt_timer_source.h"

#include <QTimer>

namespace orbvane {

namespace {

class QtTimerHandle : public TimerHandle {
public:
    QtTimerHandle(qint64 ms, bool single, std::function<void()> callback)
    {
        _timer.setSingleShot(single);
        _timer.setInterval(std::chrono::milliseconds(ms));
        QObject::connect(&_timer, &QTimer::timeout, std::move(callback));
        // The timer belongs to the thread that made the handle and fires only while that thread
        // runs an event loop.
        _timer.start();
    }
    void cancel() override { _timer.stop(); }
    bool isActive() const override { return _timer.isActive(); }

private:
    QTimer _timer;
};

} // namespace

std::unique_ptr<TimerHandle> QtTimerSource::oneShot(qint64 delayMs, std::function<void()> callback)
{
    return std::make_unique<QtTimerHandle>(delayMs, true, std::move(callback));
}

std::unique_ptr<TimerHandle> QtTimerSource::periodic(qint64 intervalMs, std::function<void()> callback)
{
    return std::make_unique<QtTimerHandle>(intervalMs, false, std::move(callback));
}

} // namespace orbvane
