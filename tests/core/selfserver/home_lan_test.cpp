/*
 * Pins down, table by table, which texts count as private addresses, home networks and probe
 * targets, and which subnet is derived from a computer's interfaces. The address check is looser
 * than the network check: it also takes loopback, link-local and carrier-grade NAT addresses,
 * which the network check refuses.
 */
#include "core/selfserver/home_lan.h"

#include <gtest/gtest.h>

namespace orbvane {
namespace {

TEST(IsPrivateOrCgnat, ReadsTheFirstTwoPartsOfDottedTexts)
{
    // The rows sit on the edges of the ranges: 172.16 to 172.31 and 100.64 to 100.127 are in,
    // their neighbours out. Four parts are required, but once the first is 10 the others are not
    // read as numbers, so "10.a.b.c" passes.
    const struct {
        const char* address;
        bool expected;
    } cases[] = {
        {"10.0.0.1", true},     {"127.0.0.1", true},   {"192.168.1.1", true},  {"172.16.0.1", true},
        {"172.31.255.1", true}, {"100.64.1.1", true},  {"100.127.0.1", true},  {"169.254.3.4", true},
        {"100.128.0.1", false}, {"172.32.0.1", false}, {"192.169.0.1", false}, {"172.15.0.1", false},
        {"10.0.0", false},      {"10.0.0.1.5", false}, {"8.8.8.8", false},     {"2001:db8::5", false},
        {"x.168.1.1", false},   {"192.x.1.1", false},  {"10.a.b.c", true},     {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isPrivateOrCgnat(QString::fromLatin1(c.address)), c.expected) << c.address;
}

TEST(DetectHomeLanSubnet, TakesTheFirstPrivateAddressAsASlash24SkippingTunnels)
{
    const struct {
        LanInterfaceList interfaces;
        std::optional<QString> subnet;
    } cases[] = {
        {{{"en0", {"192.168.1.57"}}}, QStringLiteral("192.168.1.0/24")},
        {{{"utun3", {"10.8.0.2"}}, {"en0", {"2001:db8::1", "172.20.5.9"}}}, QStringLiteral("172.20.5.0/24")},
        {{{"WG0", {"10.66.0.1"}}, {"tap1", {"10.9.0.1"}}, {"ppp0", {"100.64.0.2"}}}, std::nullopt},
        {{{"eth0", {"203.0.113.4"}}, {"eth1", {"100.100.1.1"}}}, QStringLiteral("100.100.1.0/24")},
        {{}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(detectHomeLanSubnet(c.interfaces), c.subnet);
}

TEST(IsHomeLanCidr, TakesOnlyNetworksInsideThePrivateRanges)
{
    const struct {
        const char* text;
        bool expected;
    } cases[] = {
        {"192.168.1.0/24", true},   {"10.0.0.0/8", true},      {"172.16.0.0/12", true},     {"172.20.5.0/24", true},
        {"10.1.2.3/32", true},      {"0.0.0.0/0", false},      {"10.0.0.0/7", false},       {"172.16.0.0/11", false},
        {"172.32.0.0/16", false},   {"192.168.0.0/15", false}, {"8.8.8.0/24", false},       {"100.64.0.0/24", false},
        {"127.0.0.0/8", false},     {"192.168.1.0", false},    {"192.168.1.0/33", false},   {"192.168.1.0/-1", false},
        {"192.168.1.0/24 ", false}, {"fd00::/8", false},       {"192.168.1.256/24", false}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isHomeLanCidr(QString::fromLatin1(c.text)), c.expected) << c.text;
}

TEST(IsLanProbeTarget, TakesOnlyIpv4AndAPort)
{
    // Ports run from 1 to 65535, and host names are refused even when they end in a valid port.
    const struct {
        const char* text;
        bool expected;
    } cases[] = {
        {"192.168.1.10:80", true},     {"10.0.0.1:65535", true}, {"192.168.1.10", false}, {"192.168.1.10:0", false},
        {"192.168.1.10:65536", false}, {"nas.local:80", false},  {"[fd00::1]:80", false}, {"1.2.3.4:8a", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isLanProbeTarget(QString::fromLatin1(c.text)), c.expected) << c.text;
}

} // namespace
} // namespace orbvane
