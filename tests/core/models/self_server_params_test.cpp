/*
 * Checks the two self-server models: how the WireGuard one derives addresses from its subnet and
 * its peers, and how both are written to and read from JSON. The address tests build their params
 * through withPeersAt, while the JSON tests start from literal text or from a default object.
 * Equality between whole params is what proves a round trip.
 */
#include "core/models/json_conversion_error.h"
#include "core/models/self_server_params.h"
#include "core/models/self_server_wg_params.h"
#include "core/util/format_error.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace orbvane;

namespace {

SelfServerWgParams withPeersAt(const QString& subnet, const QStringList& addresses)
{
    SelfServerWgParams params;
    params.subnet = subnet;
    for (const auto& address : addresses)
        params.peers.append(WgPeer{.name = "p", .address = address, .fullTunnel = false});
    return params;
}

} // namespace

TEST(SelfServerWgParams, NextPeerAddressIsTheFirstFreeOne)
{
    // Holds the 253 host addresses from .2 to .254. Host 1 is left out because the server itself
    // takes it.
    QStringList all;
    for (int i = 2; i <= 254; ++i)
        all.append(QStringLiteral("10.66.0.%1").arg(i));
    // all.mid(0, 252) ends at .253, so .254 is the one address left. With none left the result is
    // an empty string, not an error. A subnet without four dotted parts falls back to 10.66.0,
    // whatever it does contain.
    const struct {
        const char* name;
        SelfServerWgParams params;
        QString expected;
    } cases[] = {
        {"no peers", withPeersAt("10.66.0.0/24", {}), "10.66.0.2"},
        {"a gap", withPeersAt("10.66.0.0/24", {"10.66.0.2", "10.66.0.4"}), "10.66.0.3"},
        {"all taken", withPeersAt("10.66.0.0/24", all), ""},
        {"all but the last", withPeersAt("10.66.0.0/24", all.mid(0, 252)), "10.66.0.254"},
        {"another subnet", withPeersAt("192.168.77.0/24", {"192.168.77.2"}), "192.168.77.3"},
        {"no dotted network part", withPeersAt("fd00::/64", {}), "10.66.0.2"},
        {"three parts only", withPeersAt("10.8.1/24", {}), "10.66.0.2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.params.nextPeerAddress(), c.expected);
    }
}

TEST(SelfServerWgParams, ServerAddressIsAlwaysASlash24)
{
    EXPECT_EQ(withPeersAt("10.8.1.0/16", {}).serverAddressCidr(), QStringLiteral("10.8.1.1/24"));
    EXPECT_EQ(withPeersAt("10.66.0.0/24", {}).serverAddress(), QStringLiteral("10.66.0.1"));
    EXPECT_EQ(withPeersAt("garbage", {}).serverAddressCidr(), QStringLiteral("10.66.0.1/24"));
}

TEST(SelfServerWgParams, DecodeTakesDefaultsAndSkipsOddPeers)
{
    // 7 and "x" are not objects and are dropped, leaving one peer.
    const auto params = SelfServerWgParams::decode(
        R"({"privateKey":"k","publicKey":"p","peers":[{"name":"phone","address":"10.66.0.2","fullTunnel":true},7,"x"]})");
    EXPECT_TRUE(params.isComplete());
    EXPECT_EQ(params.subnet, QStringLiteral("10.66.0.0/24"));
    EXPECT_EQ(params.port, 51820);
    EXPECT_EQ(params.mtu, 1420);
    EXPECT_TRUE(params.allowLan);
    EXPECT_EQ(params.peers, (QList<WgPeer>{{"phone", "", "", "10.66.0.2", "", true}}));
    EXPECT_EQ(SelfServerWgParams::decode(params.encode()), params);

    // Broken text raises FormatError, while valid JSON with a wrongly typed value raises
    // JsonTypeError. A peer that is an object with a bad field fails the whole decode, unlike an
    // entry that is no object.
    EXPECT_THROW(SelfServerWgParams::decode("{"), FormatError);
    EXPECT_THROW(SelfServerWgParams::decode(R"({"port":"51820"})"), JsonTypeError);
    EXPECT_THROW(SelfServerWgParams::decode(R"({"peers":{}})"), JsonTypeError);
    EXPECT_THROW(SelfServerWgParams::decode(R"({"peers":[{"fullTunnel":"yes"}]})"), JsonTypeError);
}

TEST(SelfServerParams, JsonKeepsTheFieldOrderAndDefaults)
{
    SelfServerParams params;
    params.uuid = "u";
    params.privateKey = "k";
    EXPECT_FALSE(params.isComplete());
    params.publicKey = "p";
    EXPECT_TRUE(params.isComplete());
    // Comparing the dumped text pins key order as well as values.
    EXPECT_EQ(params.toJson().dump(),
              R"({"uuid":"u","privateKey":"k","publicKey":"p","shortId":"","port":443,"decoy":"www.microsoft.com",)"
              R"("name":"","allowLan":true,"lanSubnet":""})");
    EXPECT_EQ(SelfServerParams::fromJson(params.toJson()), params);
    EXPECT_EQ(SelfServerParams::fromJson(nlohmann::ordered_json::object()), SelfServerParams{});
    EXPECT_THROW(SelfServerParams::fromJson({{"port", "443"}}), JsonTypeError);
    EXPECT_FALSE(params.toString().contains("k,")) << "the private key stays out of diagnostics";
}
