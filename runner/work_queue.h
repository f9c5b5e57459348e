#pragma once

#include <QFuture>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

namespace orbvane {

// One worker thread that runs jobs one after another, in the order they
// were given. Jobs may block (a daemon request waits up to its limit, an
// installation waits for the administrator): they hold up later jobs,
// never the thread that queued them.
class WorkQueue {
public:
    explicit WorkQueue(const QString& name);
    // Lets the running job finish, drops the ones still queued (their
    // futures are cancelled) and ends the thread.
    ~WorkQueue();
    // Drops the jobs still queued and takes no further one, without waiting
    // for the running job: its owner can then make that job end quickly
    // knowing nothing queued behind it will start.
    void stop();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // Queues `job`; the future finishes when it has run, or is cancelled
    // when the queue goes first.
    QFuture<void> run(std::function<void()> job);

private:
    void work();

    std::mutex _mutex;
    std::condition_variable _queued;
    std::deque<std::function<void()>> _jobs;
    bool _stopping = false;
    std::unique_ptr<QThread> _thread;
};

} // namespace orbvane
