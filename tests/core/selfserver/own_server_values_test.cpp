/*
 * Fixes the accepted forms of values that later go into links and line-based configuration texts:
 * one-line names, hosts, address literals and UUIDs. The checks judge the whole text, so a valid
 * value followed by a port, a path or a new line fails.
 */
#include "core/selfserver/own_server_values.h"

#include <gtest/gtest.h>

namespace orbvane {
namespace {

TEST(OwnServerValues, OneLineTextHasNoControlCharacterOrLineSeparator)
{
    // The empty text passes, so a caller that needs a name has to check for that itself.
    for (const QString text : {"Phone", "Дача & co", "名前 😀", ""})
        EXPECT_TRUE(isOneLineText(text)) << text.toStdString();
    for (const QString text : {"a\nb", "a\rb", "a\tb", "a\x7f", "a\u0085b", "a\u2028b", "a\u2029b", "a\x01"})
        EXPECT_FALSE(isOneLineText(text)) << text.toStdString();
}

TEST(OwnServerValues, AHostIsANameOrAnAddressLiteralAndNothingMore)
{
    // A label may have 63 characters, so 64 fail. A name whose last label is all digits is
    // refused, which keeps "1.2" from passing as a short address form. Brackets are for IPv6
    // alone, and zone suffixes such as %eth0 are not taken.
    const struct {
        QString text;
        bool host;
    } cases[] = {
        // names
        {"vpn.example", true},
        {"my-box.duckdns.org", true},
        {"nas", true},
        {"дача.рф", true},
        {"a..b", false},
        {"-a.example", false},
        {"a-.example", false},
        {"a_b.example", false},
        {QString(64, 'a') + ".example", false},
        {"1.2", false},
        {"example.123", false},
        // literals
        {"203.0.113.7", true},
        {"10.0.0.1", true},
        {"2001:db8::5", true},
        {"[2001:db8::5]", true},
        {"256.1.1.1", false},
        {"010.1.1.1", false},
        {"fe80::1%eth0", false},
        {"[fe80::1%eth0]", false},
        {"[203.0.113.7]", false},
        // more than a host
        {"vpn.example:443", false},
        {"user@vpn.example", false},
        {"vpn.example/x", false},
        {"vpn.example\n[Interface]", false},
        {" vpn.example", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isHostNameOrAddress(c.text), c.host) << c.text.toStdString();
}

TEST(OwnServerValues, AddressLiteralsAreCanonicalAndKeepPrivateOnes)
{
    // The result is the canonical spelling, lower case with zero groups shortened, so it may
    // differ from the input text.
    EXPECT_EQ(addressLiteral("10.0.0.1"), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(addressLiteral("2001:DB8:0:0::5"), QStringLiteral("2001:db8::5"));
    EXPECT_EQ(addressLiteral("1.2"), std::nullopt);
    EXPECT_EQ(addressLiteral("fe80::1%\n[Interface]"), std::nullopt);
    EXPECT_EQ(publicAddressLiteral("10.0.0.1"), std::nullopt);
    EXPECT_EQ(publicAddressLiteral("100.127.255.255"), std::nullopt);
    EXPECT_EQ(publicAddressLiteral("100.128.0.1"), QStringLiteral("100.128.0.1"));
    EXPECT_EQ(publicAddressLiteral("172.32.0.1"), QStringLiteral("172.32.0.1"));
}

TEST(OwnServerValues, AUuidIsItsHexadecimalForm)
{
    EXPECT_TRUE(isUuidText("2f1d7c1e-3b4a-4c5d-9e8f-0a1b2c3d4e5f"));
    EXPECT_TRUE(isUuidText("2F1D7C1E-3B4A-4C5D-9E8F-0A1B2C3D4E5F"));
    // Hyphens are required, and a full UUID with text after it fails, so the match covers the text
    // from end to end.
    for (const QString text : {"U", "2f1d7c1e3b4a4c5d9e8f0a1b2c3d4e5f", "2f1d7c1e-3b4a-4c5d-9e8f-0a1b2c3d4e5g",
                               "2f1d7c1e-3b4a-4c5d-9e8f-0a1b2c3d4e5f@evil.example:443/", "user@evil.example:443/"})
        EXPECT_FALSE(isUuidText(text)) << text.toStdString();
}

} // namespace
} // namespace orbvane
