#include "core/concurrency/serial_executor.h"

#include <QMutexLocker>

namespace orbvane {

SerialExecutor::SerialExecutor(QThreadPool& pool) : _lane(std::make_shared<Lane>())
{
    _lane->pool = &pool;
}

void SerialExecutor::post(std::function<void()> job)
{
    QMutexLocker lock(&_lane->mutex);
    _lane->jobs.push_back(std::move(job));
    if (_lane->running)
        return;
    _lane->running = true;
    auto lane = _lane;
    _lane->pool->start([lane] { drainOne(lane); });
}

void SerialExecutor::drainOne(const std::shared_ptr<Lane>& lane)
{
    std::function<void()> job;
    {
        QMutexLocker lock(&lane->mutex);
        job = std::move(lane->jobs.front());
        lane->jobs.pop_front();
    }
    job();
    QMutexLocker lock(&lane->mutex);
    if (lane->jobs.empty()) {
        lane->running = false;
        return;
    }
    lane->pool->start([lane] { drainOne(lane); });
}

} // namespace orbvane
