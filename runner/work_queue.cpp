/*
 * Runs queued jobs on a single thread. run() appends under the mutex and wakes the worker, which
 * takes the oldest job and runs it with the mutex released; stop() sets the flag that ends the
 * loop.
 */
#include "runner/work_queue.h"

#include <QPromise>
#include <QThread>

namespace orbvane {

WorkQueue::WorkQueue(const QString& name)
{
    // The worker uses the mutex, condition and deque at once; they are declared before the thread
    // and so already exist.
    _thread.reset(QThread::create([this] { work(); }));
    _thread->setObjectName(name);
    _thread->start();
}

WorkQueue::~WorkQueue()
{
    stop();
    _thread->wait();
}

void WorkQueue::stop()
{
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
        // Only the swap happens under the lock: cancelling a future may run a continuation, and
        // one that called run() would lock the same mutex again.
        dropped.swap(_jobs);
    }
    _queued.notify_all();
    // Destroyed here, outside the lock: their promises cancel their futures.
    dropped.clear();
}

QFuture<void> WorkQueue::run(std::function<void()> job)
{
    // Shared because std::function needs a copyable callable and QPromise can only be moved. When
    // the last copy goes without finish(), the future is cancelled.
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    {
        std::lock_guard lock(_mutex);
        _jobs.push_back([promise, job = std::move(job)] {
            job();
            promise->finish();
        });
    }
    _queued.notify_one();
    return future;
}

void WorkQueue::work()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(_mutex);
            _queued.wait(lock, [this] { return _stopping || !_jobs.empty(); });
            // Tested before the deque, so stopping wins over waiting jobs.
            if (_stopping)
                return;
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        job();
    }
}

} // namespace orbvane
