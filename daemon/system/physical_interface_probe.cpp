#include "daemon/system/physical_interface_probe.h"

#include "daemon/system/physical_interfaces.h"
#include "daemon/unique_fd.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace orbvane::daemon {

namespace {

// Bound to the interface itself when the process may (root); otherwise to
// the interface's own address, which on Linux makes the kernel pick the
// source but not the route, close enough for a daemon run by hand.
bool bindToInterface(int socket, const PhysicalAddress& entry)
{
    if (::setsockopt(socket, SOL_SOCKET, SO_BINDTODEVICE, entry.interfaceName.c_str(),
                     static_cast<socklen_t>(entry.interfaceName.size())) == 0)
        return true;
    if (errno != EPERM)
        return false;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(entry.address);
    return ::bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

bool answersOn(const PhysicalAddress& entry, const sockaddr_in& target, std::chrono::milliseconds wait)
{
    const UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket || !bindToInterface(socket.get(), entry))
        return false;
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0)
        return true;
    if (errno != EINPROGRESS)
        return false;
    pollfd ready{socket.get(), POLLOUT, 0};
    if (::poll(&ready, 1, static_cast<int>(wait.count())) < 1 || !(ready.revents & POLLOUT))
        return false;
    int error = 0;
    socklen_t length = sizeof error;
    return ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

} // namespace

bool answersOnPhysicalInterface(std::uint32_t address, std::uint16_t port, std::chrono::milliseconds wait)
{
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = htonl(address);
    std::vector<std::string> tried;
    for (const auto& entry : physicalIPv4Addresses()) {
        // Each interface once; awdl and llw are Apple's peer-to-peer links.
        if (entry.interfaceName.rfind("awdl", 0) == 0 || entry.interfaceName.rfind("llw", 0) == 0 ||
            std::find(tried.begin(), tried.end(), entry.interfaceName) != tried.end())
            continue;
        tried.push_back(entry.interfaceName);
        if (answersOn(entry, target, wait))
            return true;
    }
    return false;
}

} // namespace orbvane::daemon
