/*
 * Runs tables of texts through isIpPrefix, which accepts only an address with a prefix length, and
 * withPrefixLength, which also takes a bare address and completes it.
 */
#include "core/vpn/ip_prefix.h"

#include <gtest/gtest.h>

using namespace orbvane;

TEST(IpPrefix, NetworksTheEngineCanRead)
{
    // The length is plain decimal without sign, space or leading zero, up to 32 for IPv4 and 128
    // for IPv6: "/8" passes, "/08" and "/33" do not.
    const struct {
        const char* text;
        bool network;
    } cases[] = {
        // valid forms
        {"10.0.0.0/8", true},
        {"192.168.1.1/32", true}, // host bits set: still a network the engine reads
        {"0.0.0.0/0", true},
        {"2001:db8::/32", true},
        {"fe80::1/64", true},
        {"::/0", true},
        {"::ffff:10.0.0.0/104", true},
        // bounds
        {"10.0.0.0/33", false},
        {"2001:db8::/129", false},
        {"10.0.0.0/-1", false},
        {"10.0.0.0/+8", false},
        {"10.0.0.0/08", false},
        {"10.0.0.0/0008", false},
        {"300.1.1.1/8", false},
        // malformed
        {"10.0.0.0/ 8", false},
        {" 10.0.0.0/8", false},
        {"10.0.0.0/8 ", false},
        {"10.0.0.0\n/8", false},
        {"010.0.0.0/8", false},
        {"10.0.0/8", false},
        {"a:b/12", false},
        {"fe80::1%eth0/64", false},
        {"example.com/8", false},
        {"10.0.0.1", false},
        {"/8", false},
        {"10.0.0.0/", false},
        {"10.0.0.0/x", false},
        {"1.2.3.4/8/9", false},
        {"example.com", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isIpPrefix(QString::fromLatin1(c.text)), c.network) << c.text;
    // Read as UTF-8, since fromLatin1 would turn the digit's bytes into several other characters.
    EXPECT_FALSE(isIpPrefix(QString::fromUtf8("10.0.0.0/８"))); // a full-width digit
    // The part before the NUL is a good address by itself, so a check that stopped there would
    // miss the "x".
    EXPECT_FALSE(isIpPrefix(QStringLiteral("10.0.0.1") + QChar(0) + QStringLiteral("x/8")));
}

TEST(IpPrefix, BareAddressesGetTheFullLength)
{
    const struct {
        const char* text;
        const char* result; // nullptr: none
    } cases[] = {
        {"10.8.0.2", "10.8.0.2/32"}, {"fd00::2", "fd00::2/128"}, {"10.8.0.2/24", "10.8.0.2/24"}, {"::", "::/128"},
        {"10.8.0.256", nullptr},     {"10.8.0.2/33", nullptr},   {"vpn.example.com", nullptr},   {"", nullptr},
        {"10.8.0.2 ", nullptr},
    };
    for (const auto& c : cases) {
        const auto result = withPrefixLength(QString::fromLatin1(c.text));
        if (c.result)
            EXPECT_EQ(result.value_or("<none>").toStdString(), c.result) << c.text;
        else
            EXPECT_FALSE(result) << c.text;
    }
}
