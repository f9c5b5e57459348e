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
    for (;;) {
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
        // While the pool has threads to spare nobody waits for this one:
        // keeping it saves a wake-up per job and keeps the lane's data in
        // this core's caches.
        if (lane->pool->activeThreadCount() >= lane->pool->maxThreadCount()) {
            lane->pool->start([lane] { drainOne(lane); });
            return;
        }
    }
}

} // namespace orbvane
