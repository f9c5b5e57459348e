#include "daemon/can_connect.h"

#include "daemon/unique_fd.h"

#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace orbvane::daemon {

bool canConnect(std::int64_t port, int timeoutMs)
{
    // Checked before the cast below, which would turn 65616 into port 80.
    if (port < 1 || port > 65535)
        return false;
    // poll, not select: the daemon may hold more than FD_SETSIZE descriptors
    // and a select set cannot name them.
    const UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<in_port_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return true;
    if (errno != EINPROGRESS)
        return false;
    pollfd wait{socket.get(), POLLOUT, 0};
    int ready = 0;
    do
        ready = ::poll(&wait, 1, timeoutMs < 0 ? 0 : timeoutMs);
    while (ready < 0 && errno == EINTR);
    if (ready <= 0)
        return false;
    // A refused connection wakes poll as well; SO_ERROR tells whether the connect succeeded.
    int error = 0;
    socklen_t length = sizeof error;
    return ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

} // namespace orbvane::daemon
