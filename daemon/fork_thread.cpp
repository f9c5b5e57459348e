/*
 * Passes fork requests from calling threads to one lasting thread and hands back the pid. Each
 * caller queues a request from its own stack and sleeps until it is marked done, which keeps the
 * queued pointer valid.
 */
#include "daemon/fork_thread.h"

#include <cerrno>
#include <thread>

#include <unistd.h>

namespace orbvane::daemon {

ForkThread& ForkThread::instance()
{
    static ForkThread* const thread = new ForkThread;
    return *thread;
}

ForkThread::ForkThread()
{
    std::thread([this] { run(); }).detach();
}

pid_t ForkThread::fork(const std::function<void()>& inChild, int& forkErrno)
{
    Request request{&inChild};
    std::unique_lock guard(_mutex);
    _requests.push_back(&request);
    _wake.notify_all();
    // Callers and the forking thread wait on the same condition variable, hence notify_all and a
    // predicate on each wait.
    _wake.wait(guard, [&] { return request.done; });
    forkErrno = request.forkErrno;
    return request.pid;
}

void ForkThread::run()
{
    std::unique_lock guard(_mutex);
    for (;;) {
        _wake.wait(guard, [this] { return !_requests.empty(); });
        Request& request = *_requests.front();
        _requests.pop_front();
        request.pid = ::fork();
        if (request.pid == 0)
            (*request.inChild)();
        request.forkErrno = errno;
        request.done = true;
        _wake.notify_all();
    }
}

} // namespace orbvane::daemon
