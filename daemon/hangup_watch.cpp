#include "daemon/hangup_watch.h"

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace orbvane::daemon {

HangupWatch::HangupWatch(int fd, std::function<void()> onHangup)
{
    int wake[2];
    if (fd < 0 || ::pipe2(wake, O_CLOEXEC) != 0)
        return;
    _wakeRead.reset(wake[0]);
    _wakeWrite.reset(wake[1]);
    _thread = std::thread([fd, wakeFd = wake[0], onHangup = std::move(onHangup)] {
        // No events asked for the socket: poll reports its hang-up anyway,
        // and data the peer sends meanwhile does not wake the watch.
        pollfd fds[2] = {{fd, 0, 0}, {wakeFd, POLLIN, 0}};
        for (;;) {
            const int ready = ::poll(fds, 2, -1);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready < 0 || (fds[1].revents & POLLIN))
                return;
            if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
                onHangup();
                return;
            }
        }
    });
}

HangupWatch::~HangupWatch()
{
    if (!_thread.joinable())
        return;
    const char byte = 1;
    while (::write(_wakeWrite.get(), &byte, 1) < 0 && errno == EINTR) {
    }
    _thread.join();
}

} // namespace orbvane::daemon
