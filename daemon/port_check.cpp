/*
 * Checks a port's range and tries it with a short-lived IPv4 socket. The socket is closed before
 * the answer returns, so a free port is not reserved.
 */
#include "daemon/port_check.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orbvane::daemon {

bool validServerPort(std::int64_t port)
{
    return port >= 1 && port <= 65535;
}

bool portFree(std::int64_t port, PortProtocol protocol)
{
    const int fd = ::socket(AF_INET, (protocol == PortProtocol::Tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return true;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The cast keeps 16 bits: 65536 would become 0, which bind takes as any port.
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

} // namespace orbvane::daemon
