/*
 * Checks the functions that work on a Server, a value holding one of seven protocol kinds:
 * conversion to and from JSON, defaults, failures, copying, text and outbound tag. In JSON the
 * kind travels in the runtimeType key, which decides how the remaining keys are read.
 * sampleServers supplies one server of each kind in a fixed order, and tests pick from it by
 * index. The failure tests feed literal JSON instead, so that single keys can be left out or
 * mistyped.
 */
#include "core/models/json_conversion_error.h"
#include "core/models/server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace orbvane;
using json = nlohmann::ordered_json;

namespace {

// One fully filled server of each kind.
std::vector<Server> sampleServers()
{
    WireGuardServer wg;
    wg.id = "w1", wg.name = "WG", wg.address = "203.0.113.5", wg.port = 51820;
    wg.privateKey = "cHJpdg==", wg.peerPublicKey = "cHVi", wg.preSharedKey = "cHNr";
    wg.localAddresses = {"10.8.0.2/32", "fd00::2/128"}, wg.allowedIps = {"0.0.0.0/0"}, wg.dns = {"1.1.1.1"};
    wg.mtu = 1380, wg.persistentKeepalive = 15;
    VlessServer vl;
    vl.id = "v1", vl.name = "Reality", vl.address = "vl.example.com", vl.port = 443, vl.uuid = "u-1";
    vl.flow = "xtls-rprx-vision", vl.security = "reality", vl.sni = "www.example.org", vl.publicKey = "pk";
    vl.shortId = "ab12", vl.fingerprint = "firefox", vl.network = "grpc", vl.serviceName = "svc";
    ShadowsocksServer ss;
    ss.id = "s1", ss.name = "SS", ss.address = "ss.example.com", ss.port = 8388, ss.method = "aes-256-gcm";
    ss.password = "p:w";
    TrojanServer tr;
    tr.id = "t1", tr.name = "TR", tr.address = "tr.example.com", tr.port = 443, tr.password = "pw";
    tr.network = "ws", tr.path = "/ws", tr.host = "cdn.example.com", tr.sni = "tr.example.com";
    VmessServer vm;
    // Several sample values differ from the defaults on purpose of the round trip, such as alterId
    // 2 against 0 here. If a conversion lost such a field, it would come back as its default and
    // equality would fail.
    vm.id = "m1", vm.name = "VM", vm.address = "vm.example.com", vm.port = 8443, vm.uuid = "u-2", vm.alterId = 2;
    vm.tls = "tls", vm.network = "ws";
    Hysteria2Server hy;
    hy.id = "h1", hy.name = "HY", hy.address = "hy.example.com", hy.port = 443, hy.password = "pw";
    hy.insecure = true, hy.obfs = "salamander", hy.obfsPassword = "ob", hy.upMbps = 50, hy.downMbps = 200;
    TuicServer tu;
    tu.id = "c1", tu.name = "TU", tu.address = "tu.example.com", tu.port = 443, tu.uuid = "u-3", tu.password = "pw";
    tu.congestionControl = "cubic", tu.alpn = "h3,spdy/3.1";
    // The order matters: the round trip test matches these by index with its list of kind names,
    // and the last test takes 0 as WireGuard, 1 as VLESS and 2 as Shadowsocks.
    return {wg, vl, ss, tr, vm, hy, tu};
}

// Returns the message of whatever exception reading the text raises, or an empty string when
// reading succeeds. A case that is accepted by mistake therefore shows up as a mismatch against
// the expected message.
QString errorOf(const char* text)
{
    try {
        serverFromJson(json::parse(text));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace

// --- JSON round trips -------------------------------------------------------

TEST(Server, EveryKindRoundTripsThroughJson)
{
    // Must list the kinds in the order sampleServers returns them.
    const char* kinds[] = {"wireGuard", "vless", "shadowsocks", "trojan", "vmess", "hysteria2", "tuic"};
    const auto servers = sampleServers();
    for (size_t i = 0; i < servers.size(); ++i) {
        const auto stored = serverToJson(servers[i]);
        EXPECT_EQ(stored["runtimeType"], kinds[i]);
        EXPECT_EQ(stored.items().begin().key(), "id");
        // An ordered_json object iterates in insertion order, so the step back from end() lands on
        // the key written last.
        EXPECT_EQ((--stored.end()).key(), "runtimeType");
        // Goes through dumped text and a fresh parse, so the values must survive as written JSON
        // and not just as an in-memory tree.
        EXPECT_EQ(serverFromJson(json::parse(stored.dump())), servers[i]) << kinds[i];
        // Equal servers must hash equally, or lookups in hashed containers would miss them.
        EXPECT_EQ(qHash(serverFromJson(stored)), qHash(servers[i]));
    }
}

TEST(Server, KeysFollowDeclarationOrder)
{
    ShadowsocksServer ss;
    ss.id = "a", ss.name = "n", ss.address = "h", ss.port = 1, ss.method = "m", ss.password = "p";
    EXPECT_EQ(
        serverToJson(ss).dump(),
        R"({"id":"a","name":"n","address":"h","port":1,"method":"m","password":"p","runtimeType":"shadowsocks"})");
    VlessServer vl;
    vl.id = "a", vl.name = "n", vl.address = "h", vl.port = 1, vl.uuid = "u";
    // Optional fields that are not set, such as sni, are written as null, while plain strings such
    // as flow are written as "". No key is left out in either case.
    EXPECT_EQ(serverToJson(vl).dump(),
              R"({"id":"a","name":"n","address":"h","port":1,"uuid":"u","flow":"","encryption":"none",)"
              R"("network":"tcp","security":"none","sni":null,"publicKey":null,"shortId":null,"fingerprint":null,)"
              R"("path":"","host":"","serviceName":"","runtimeType":"vless"})");
}

// --- defaults for absent values ---------------------------------------------

TEST(Server, AbsentValuesTakeTheirDefaults)
{
    // The port is given as 443.0: a floating-point number with a whole value is accepted and read
    // as 443.
    const auto wg = std::get<WireGuardServer>(serverFromJson(json::parse(
        R"({"id":"w","name":"n","address":"h","port":443.0,"privateKey":"k","peerPublicKey":"p","runtimeType":"wireGuard"})")));
    EXPECT_EQ(wg.port, 443);
    EXPECT_EQ(wg.localAddresses, QStringList{"10.0.0.2/32"});
    EXPECT_EQ(wg.allowedIps, (QStringList{"0.0.0.0/0", "::/0"}));
    EXPECT_TRUE(wg.dns.isEmpty());
    EXPECT_EQ(wg.mtu, std::nullopt);
    // Defaults filled in while reading are written out as real values afterwards, and an empty
    // list becomes [] and not null.
    const auto back = serverToJson(wg);
    EXPECT_EQ(back["localAddresses"], json::parse(R"(["10.0.0.2/32"])"));
    EXPECT_EQ(back["allowedIps"], json::parse(R"(["0.0.0.0/0","::/0"])"));
    EXPECT_EQ(back["dns"], json::array());

    // An explicit null for security counts the same as a missing key and gives "none".
    const auto vl = std::get<VlessServer>(serverFromJson(json::parse(
        R"({"id":"v","name":"n","address":"h","port":1,"uuid":"u","security":null,"runtimeType":"vless"})")));
    EXPECT_EQ(vl.security, "none");
    EXPECT_EQ(vl.network, "tcp");
    EXPECT_EQ(vl.encryption, "none");

    const auto tr = std::get<TrojanServer>(serverFromJson(
        json::parse(R"({"id":"t","name":"n","address":"h","port":1,"password":"p","runtimeType":"trojan"})")));
    // The default differs by kind: Trojan starts from "tls" where VLESS starts from "none".
    EXPECT_EQ(tr.security, "tls");

    const auto vm = std::get<VmessServer>(serverFromJson(
        json::parse(R"({"id":"m","name":"n","address":"h","port":1,"uuid":"u","runtimeType":"vmess"})")));
    EXPECT_EQ(vm.alterId, 0);
    EXPECT_EQ(vm.cipher, "auto");

    const auto tu = std::get<TuicServer>(serverFromJson(
        json::parse(R"({"id":"c","name":"n","address":"h","port":1,"uuid":"u","password":"p","runtimeType":"tuic"})")));
    EXPECT_EQ(tu.congestionControl, "bbr");
    EXPECT_EQ(tu.alpn, "h3");
    EXPECT_FALSE(tu.insecure);
}

// --- failures ---------------------------------------------------------------

TEST(Server, UnknownOrMissingKindNamesTheValue)
{
    // A missing runtimeType and a null one are both reported as "null", and the match is
    // case-sensitive, so "WireGuard" is unknown. The last two cases also lack required fields, yet
    // the message is about the kind, so the kind has to be checked first.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {R"({"id":"a","name":"n","address":"h","port":1,"runtimeType":"x"})", R"(Invalid union type "x"!)"},
        {R"({"id":"a","name":"n","address":"h","port":1})", R"(Invalid union type "null"!)"},
        {R"({"id":"a","runtimeType":null})", R"(Invalid union type "null"!)"},
        {R"({"runtimeType":"WireGuard"})", R"(Invalid union type "WireGuard"!)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf(c.text), c.message) << c.text;
    // errorOf keeps only the message, so the exception is caught by its own type here to reach the
    // key and type name it carries.
    try {
        serverFromJson(json::parse(R"({"runtimeType":"x"})"));
    } catch (const JsonConversionError& e) {
        EXPECT_EQ(e.key(), "runtimeType");
        EXPECT_EQ(e.typeName(), "Server");
    }
}

TEST(Server, MissingOrMistypedRequiredFieldsFail)
{
    // In order: no password, a port given as text, no id, no peerPublicKey, alterId as text, and
    // insecure as the number 1. The last two fields have defaults, but a default replaces an
    // absent value only, never one of the wrong type.
    const char* cases[] = {
        R"({"id":"a","name":"n","address":"h","port":1,"method":"m","runtimeType":"shadowsocks"})",
        R"({"id":"a","name":"n","address":"h","port":"1","method":"m","password":"p","runtimeType":"shadowsocks"})",
        R"({"name":"n","address":"h","port":1,"method":"m","password":"p","runtimeType":"shadowsocks"})",
        R"({"id":"a","name":"n","address":"h","port":1,"privateKey":"k","runtimeType":"wireGuard"})",
        R"({"id":"a","name":"n","address":"h","port":1,"uuid":"u","alterId":"0","runtimeType":"vmess"})",
        R"({"id":"a","name":"n","address":"h","port":1,"password":"p","insecure":1,"runtimeType":"hysteria2"})",
    };
    for (const char* text : cases)
        EXPECT_THROW(serverFromJson(json::parse(text)), JsonTypeError) << text;
}

// --- identity, text form, tag -----------------------------------------------

TEST(Server, EqualityCopyWithTextAndTag)
{
    const auto servers = sampleServers();
    const Server vl = servers[1];
    EXPECT_EQ(copyServerWith(vl, serverId(vl), serverName(vl)), vl);
    // nullopt means "keep the current value", so only the name changes and the id stays v1.
    const auto renamed = copyServerWith(vl, std::nullopt, QStringLiteral("other"));
    EXPECT_NE(renamed, vl);
    EXPECT_EQ(serverId(renamed), "v1");
    EXPECT_EQ(serverAddress(renamed), "vl.example.com");
    EXPECT_EQ(serverPort(renamed), 443);
    EXPECT_TRUE(
        serverToString(vl).startsWith("Server.vless(id: v1, name: Reality, address: vl.example.com, port: 443, "));
    EXPECT_EQ(serverToString(servers[2]), "Server.shadowsocks(id: s1, name: SS, address: ss.example.com, port: 8388, "
                                          "method: aes-256-gcm, password: p:w)");
    // The tag is "srv-" followed by the id; the name has no part in it.
    EXPECT_EQ(outboundTag(copyServerWith(vl, QStringLiteral("managed-42"), std::nullopt)), "srv-managed-42");
    EXPECT_EQ(serverRuntimeType(servers[0]), "wireGuard");
    // Same fields, different kinds: never equal.
    TrojanServer a;
    a.password = "p";
    Hysteria2Server b;
    b.password = "p";
    // Wrapping both in Server is what makes them comparable, as the two structs are unrelated
    // types.
    EXPECT_NE(Server(a), Server(b));
}
