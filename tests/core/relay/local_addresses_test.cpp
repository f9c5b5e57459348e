/*
 * Checks how a machine's network interfaces become the endpoints it offers to peers. Interfaces
 * come from a list or from JSON text; enumerate() filters and sorts them into LAN URLs and tunnel
 * entries, and the other helpers turn that record into plain endpoints or hosts. No real interface
 * is read, so the results don't depend on the machine.
 */
#include "core/relay/local_addresses.h"

#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

namespace orbvane {
namespace {

TEST(LocalAddresses, SortsInterfacesIntoLanVirtualAndTunnel)
{
    const QList<LocalAddresses::Interface> interfaces{
        {"lo", {"127.0.0.1"}},
        {"vmnet1", {"192.168.56.1"}},
        {"utun3", {"10.66.0.2", "127.0.0.5"}},
        {"ppp0", {"10.64.0.9"}},
        {"en0", {"172.20.1.5", "169.254.7.7", "fe80::1", "8.8.8.8"}},
        {"docker0", {"172.17.0.1"}},
        {"en1", {"192.168.1.10"}},
        {"eth2", {"192.168.56.7"}},
        {"WG0", {"10.7.0.2"}},
        {"tap1", {"10.9.0.1"}},
    };
    const auto record = LocalAddresses::enumerate(interfaces, 8080);
    EXPECT_EQ(record.lan, QStringList({"http://192.168.1.10:8080", "http://172.20.1.5:8080", "http://192.168.56.1:8080",
                                       "http://172.17.0.1:8080", "http://192.168.56.7:8080"}));
    // WG0 matches in upper case. The private addresses of ppp0 and tap1 appear in neither list,
    // and the loopback address on utun3 is dropped.
    EXPECT_EQ(record.tunnel, QStringList({"t:10.66.0.2:8080", "t:10.7.0.2:8080"}));
    EXPECT_EQ(LocalAddresses::directEndpoints(record),
              QStringList({"192.168.1.10:8080", "172.20.1.5:8080", "192.168.56.1:8080", "172.17.0.1:8080",
                           "192.168.56.7:8080", "t:10.66.0.2:8080", "t:10.7.0.2:8080"}));
    EXPECT_EQ(LocalAddresses::lanHosts(record).first(), "192.168.1.10");
    EXPECT_TRUE(LocalAddresses::enumerate({}, 1).lan.isEmpty());
}

TEST(LocalAddresses, CountsOnlyPrivateIpv4)
{
    // The 172 rows test both edges of the private block: second numbers 16 and 31 are in, 15 and
    // 32 are out.
    const struct {
        const char* address;
        bool isPrivate;
    } cases[] = {
        {"10.0.0.1", true},
        {"192.168.0.1", true},
        {"172.16.0.1", true},
        {"172.31.255.1", true},
        {"172.15.0.1", false},
        {"172.32.0.1", false},
        {"127.0.0.1", false},
        {"169.254.1.1", false},
        {"192.169.0.1", false},
        {"8.8.8.8", false},
        {"10.0.0", false},
        {"fe80::1", false},
        {"", false},
        {"a.b.c.d", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalAddresses::isPrivateV4(c.address), c.isPrivate) << c.address;
}

TEST(LocalAddresses, ReadsAnInterfaceFile)
{
    const auto interfaces = LocalAddresses::fromJsonText(R"([{"name":"eth0","addresses":["10.99.0.1"]}])");
    ASSERT_EQ(interfaces.size(), 1);
    EXPECT_EQ(interfaces[0].name, "eth0");
    EXPECT_EQ(interfaces[0].addresses, QStringList({"10.99.0.1"}));
    // Wrong shapes throw instead of giving a partial list: no JSON, no array, no addresses, a
    // wrong type for name or address, and an entry that isn't an object.
    for (const char* bad :
         {"", "{}", R"([{"name":"x"}])", R"([{"name":1,"addresses":[]}])", R"([{"name":"x","addresses":[1]}])", "[1]"})
        EXPECT_THROW(LocalAddresses::fromJsonText(bad), std::invalid_argument) << bad;
}

} // namespace
} // namespace orbvane
