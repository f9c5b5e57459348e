#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include <sys/types.h>

namespace orbvane::daemon {

// The one thread that forks the daemon's children, living as long as the
// process. A child asks for a signal when its parent ends, and the kernel
// takes the parent to be the thread that forked it, not the process:
// connection and timer threads come and go and would take the engines they
// started with them. Process-wide for that reason, and never destroyed,
// since the thread never ends.
class ForkThread {
public:
    static ForkThread& instance();

    // Forks on the thread; the child runs inChild, which must not return
    // and may only make async-signal-safe calls. The child's pid, or -1
    // with forkErrno set.
    pid_t fork(const std::function<void()>& inChild, int& forkErrno);

private:
    struct Request {
        const std::function<void()>* inChild;
        pid_t pid = -1;
        int forkErrno = 0;
        bool done = false;
    };

    ForkThread();
    [[noreturn]] void run();

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Request*> _requests;
};

} // namespace orbvane::daemon
