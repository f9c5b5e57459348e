/*
 * Checks canConnect() against real loopback sockets, numbers outside the port range, and a process
 * whose low descriptors are taken. Listener supplies open ports and closedPort() closed ones, so
 * no fixed port number is needed.
 */
#include "daemon/can_connect.h"
#include "daemon/unique_fd.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

using namespace orbvane::daemon;

namespace {

// A listener on 127.0.0.1 at a port the system picked.
struct Listener {
    // fd is initialised before this body runs. Port 0 in the zeroed address lets the system
    // choose, so getsockname() must follow bind().
    Listener()
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd.get(), 4);
        socklen_t length = sizeof address;
        ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    UniqueFd fd{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    int port = 0;
};

int closedPort()
{
    // Destroyed on return, after its port has been copied out, which leaves that port with no
    // listener.
    const Listener gone;
    return gone.port;
}

} // namespace

TEST(CanConnect, ListenerOpenClosedAndPortsOutOfRange)
{
    const Listener listener;
    ASSERT_GT(listener.port, 0);
    EXPECT_TRUE(canConnect(listener.port, 300));
    EXPECT_FALSE(canConnect(closedPort(), 300));
    // Cut to 16 bits, 65536 + listener.port is the open port itself: 105536 would become 40000.
    // The range must be checked before any narrowing.
    for (const std::int64_t port : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{65536},
                                    std::int64_t{65536} + listener.port, std::int64_t{1} << 40})
        EXPECT_FALSE(canConnect(port, 300)) << port;
}

// A daemon with many clients holds descriptors past what a select set can
// name; the test must neither crash nor corrupt memory there.
TEST(CanConnect, WorksWithDescriptorsAbove1024)
{
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlimit saved = limit;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 1200)
        GTEST_SKIP() << "the descriptor limit is below 1200";
    limit.rlim_cur = 1200;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    const Listener listener;
    std::vector<UniqueFd> filler;
    // open() returns the lowest free number, so once 1100 is reached the sockets opened next land
    // above 1024, with room left below the limit of 1200.
    for (;;) {
        UniqueFd next(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(next);
        const int fd = next.get();
        filler.push_back(std::move(next));
        if (fd >= 1100)
            break;
    }
    EXPECT_TRUE(canConnect(listener.port, 300));
    EXPECT_FALSE(canConnect(closedPort(), 300));
    filler.clear();
    ::setrlimit(RLIMIT_NOFILE, &saved);
}
