/*
 * Runs one thread that sleeps in poll on a netlink socket and a wake pipe and calls onChange when
 * the network changes. start() makes both descriptors and the thread; stop() writes to the pipe,
 * joins the thread and closes the pipe, while the loop closes the socket itself.
 */
#include "daemon/system/netlink_path_watch.h"

#include <cerrno>

#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orbvane::daemon {

NetlinkPathWatch::~NetlinkPathWatch()
{
    stop();
}

void NetlinkPathWatch::start(std::function<void()> onChange)
{
    // Called before the mutex is taken, since stop() locks the same non-recursive mutex.
    stop();
    std::lock_guard guard(_mutex);
    int netlinkFd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (netlinkFd >= 0) {
        sockaddr_nl address{};
        address.nl_family = AF_NETLINK;
        address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE;
        if (::bind(netlinkFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(netlinkFd);
            netlinkFd = -1;
        }
    }
    if (::pipe2(_wakePipe, O_CLOEXEC) != 0) {
        // Without a way to wake it, stop() could never end the thread: no
        // watch then (out of descriptors).
        _wakePipe[0] = _wakePipe[1] = -1;
        if (netlinkFd >= 0)
            ::close(netlinkFd);
        return;
    }
    _thread = std::thread([this, netlinkFd, wakeFd = _wakePipe[0], onChange = std::move(onChange)] {
        loop(netlinkFd, wakeFd, onChange);
    });
}

void NetlinkPathWatch::stop()
{
    std::lock_guard guard(_mutex);
    if (!_thread.joinable())
        return;
    if (_wakePipe[1] >= 0) {
        const char byte = 1;
        while (::write(_wakePipe[1], &byte, 1) < 0 && errno == EINTR) {
        }
    }
    // onChange must not call start() or stop(), as the thread would then wait for itself. The pipe
    // is closed only after the join, while nobody polls it.
    _thread.join();
    for (int& fd : _wakePipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void NetlinkPathWatch::loop(int netlinkFd, int wakeFd, std::function<void()> onChange)
{
    // The first look comes after the socket is bound, so a change during it is still reported.
    onChange();
    char buffer[16384];
    for (;;) {
        pollfd fds[2] = {{wakeFd, POLLIN, 0}, {netlinkFd, POLLIN, 0}};
        // Without a netlink socket only the pipe is watched, and the thread just waits for stop().
        const int ready = ::poll(fds, netlinkFd >= 0 ? 2 : 1, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || (fds[0].revents & POLLIN))
            break;
        // Drain the burst that one change causes, then look once.
        while (::recv(netlinkFd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
        }
        onChange();
    }
    if (netlinkFd >= 0)
        ::close(netlinkFd);
}

} // namespace orbvane::daemon
