// The daemon's port check binds the wildcard address: a port some program
// holds on any one address is busy for the own servers, and the tests pick
// their ports by the same check, so none meets "port_busy" by chance.

#include "daemon/port_check.h"
#include "tests/daemon/support/daemon_test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace orbvane::daemon;
using namespace orbvane::daemon::test;

namespace {

// A socket of the protocol bound to address and a port the kernel picks
// (listening for TCP), as another program would hold it.
class HeldOnAddress {
public:
    HeldOnAddress(const char* address, PortProtocol protocol)
    {
        _fd = ::socket(AF_INET, (protocol == PortProtocol::Tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
        sockaddr_in bound{};
        bound.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &bound.sin_addr);
        if (_fd < 0 || ::bind(_fd, reinterpret_cast<sockaddr*>(&bound), sizeof bound) != 0 ||
            (protocol == PortProtocol::Tcp && ::listen(_fd, 4) != 0))
            return;
        socklen_t length = sizeof bound;
        ::getsockname(_fd, reinterpret_cast<sockaddr*>(&bound), &length);
        _port = ntohs(bound.sin_port);
    }
    ~HeldOnAddress()
    {
        if (_fd >= 0)
            ::close(_fd);
    }
    HeldOnAddress(const HeldOnAddress&) = delete;
    HeldOnAddress& operator=(const HeldOnAddress&) = delete;
    int port() const { return _port; }

private:
    int _fd = -1;
    int _port = 0;
};

} // namespace

TEST(PortCheck, APortHeldOnAnyOneAddressIsBusyForTheServersAndForTheTests)
{
    struct Case {
        const char* name;
        const char* address;
        PortProtocol protocol;
    };
    const Case cases[] = {
        {"TCP on another loopback address", "127.0.0.2", PortProtocol::Tcp},
        {"UDP on the loopback address", "127.0.0.1", PortProtocol::Udp},
        {"UDP on another loopback address", "127.0.0.3", PortProtocol::Udp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HeldOnAddress held(c.address, c.protocol);
        ASSERT_GT(held.port(), 0);
        EXPECT_FALSE(portFree(held.port(), c.protocol)) << "the daemon answers port_busy";
        EXPECT_FALSE(portFreeForServers(held.port())) << "so no test may be given it";
    }
}

TEST(PortCheck, PortsTheTestsPickPassTheDaemonsCheck)
{
    for (int i = 0; i < 20; ++i) {
        const int port = freePort();
        EXPECT_TRUE(portFree(port, PortProtocol::Tcp)) << port;
        EXPECT_TRUE(portFree(port, PortProtocol::Udp)) << port;
    }
}
