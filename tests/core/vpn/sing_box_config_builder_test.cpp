/*
 * Checks the sing-box configuration that SingBoxConfigBuilder produces from its public fields. A
 * test fills a builder, usually with servers made by the helpers below, builds the JSON and passes
 * it through expectEngineAccepts, whose returned document is then examined. The golden tests
 * compare the whole text with a stored file, while the others look at tags, order or the exact
 * dump of single nodes. The JSON type keeps insertion order, so a dump comparison fixes the order
 * of keys too. The last test starts from configuration texts and share links, which covers the
 * parser and the builder together.
 */
#include "core/util/json_qstring.h"
#include "core/vpn/server_config_parser.h"
#include "core/vpn/sing_box_config_builder.h"
#include "tests/support/sing_box_config_checker.h"
#include "tests/support/test_paths.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace orbvane;
using orbvane::test::expectEngineAccepts;
using json = nlohmann::ordered_json;

namespace {

// Leaves the local addresses, allowed networks and MTU unset, so a test that does not fill them
// sees the builder's defaults.
WireGuardServer wg(const char* id)
{
    WireGuardServer s;
    s.id = id, s.name = "WG", s.address = "203.0.113.10", s.port = 51820;
    s.privateKey = "cPriv=", s.peerPublicKey = "sPub=";
    return s;
}

// The address is derived from the id ("vl1" gives vl1.example.com), so servers with different ids
// can be told apart in the output. Only "reality" gets a key, short id and flow; any other
// security value leaves them unset.
VlessServer vless(const char* id, const char* security = "reality")
{
    VlessServer s;
    s.id = id, s.name = "VL", s.address = QStringLiteral("%1.example.com").arg(id), s.port = 443, s.uuid = "u";
    s.security = security, s.sni = "www.example.org";
    if (s.security == "reality")
        s.publicKey = "PBK", s.shortId = "ab", s.flow = "xtls-rprx-vision";
    return s;
}

ShadowsocksServer ss(const char* id)
{
    ShadowsocksServer s;
    s.id = id, s.name = "SS", s.address = "ss.example.com", s.port = 8388, s.method = "aes-256-gcm", s.password = "pw";
    return s;
}

// Keeps the order of the list, because the callers compare order as well as content. Each item
// must have a "tag": operator[] on a const JSON object requires the key to exist.
QStringList tagsOf(const json& list)
{
    QStringList tags;
    for (const auto& item : list)
        tags.push_back(item["tag"].get<QString>());
    return tags;
}

// The result points into the list, so the document must outlive it. It is null when no item has
// the tag, and callers check that before dereferencing.
const json* findTagged(const json& list, const char* tag)
{
    for (const auto& item : list)
        if (item["tag"] == tag)
            return &item;
    return nullptr;
}

// Byte-for-byte against tests/core/vpn/golden/NAME; ORBVANE_UPDATE_GOLDEN=1
// rewrites the file instead.
void expectGolden(const SingBoxConfigBuilder& builder, const char* name)
{
    const QString path = QString::fromStdString(orbvane::test::testsDir() + "/core/vpn/golden/") + name;
    // Runs in both modes, so a rewritten golden file goes through the engine check as well.
    expectEngineAccepts(builder.buildJson());
    // The stored files end with a newline that the builder does not write. It is added here for
    // both writing and comparing, so an updated file matches on the next run.
    const QByteArray actual = builder.buildJsonString().toUtf8() + '\n';
    QFile file(path);
    if (qEnvironmentVariableIsSet("ORBVANE_UPDATE_GOLDEN")) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(actual);
        return;
    }
    // A failed ASSERT returns from this helper only; the calling test goes on after it.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_EQ(file.readAll().toStdString(), actual.toStdString()) << name;
}

} // namespace

// --- golden configurations --------------------------------------------------

TEST(SingBoxConfigBuilder, GoldenWireGuardDefault)
{
    SingBoxConfigBuilder b;
    auto server = wg("wg1");
    server.localAddresses = {"10.66.0.2/32", "fd00::2/128"};
    server.allowedIps = {"0.0.0.0/0", "::/0"};
    // The surrounding spaces are part of the test: the golden file fixes how such a key is written
    // out.
    server.preSharedKey = "  psk=  ";
    server.dns = {"10.66.0.1"};
    b.servers = {server};
    b.selectedServerId = "wg1";
    b.tunMtu = 1420;
    expectGolden(b, "wireguard_default.json");
}

TEST(SingBoxConfigBuilder, GoldenVlessRealityWithAlternatives)
{
    SingBoxConfigBuilder b;
    // Security "tls" gives this server no Reality key or flow, so the two VLESS outbounds in the
    // golden file take different forms.
    auto ws = vless("vl2", "tls");
    ws.network = "ws", ws.path = "/ray", ws.host = "cdn.example.com", ws.fingerprint = "firefox";
    TrojanServer tr;
    tr.id = "tr1", tr.name = "TR", tr.address = "tr.example.com", tr.port = 443, tr.password = "pw";
    tr.network = "grpc", tr.serviceName = "svc", tr.sni = "tr.example.com";
    b.servers = {vless("vl1"), ws, tr, ss("ss1")};
    b.selectedServerId = "vl1";
    // The list includes the selected server and an id that no server has. The other three just fit
    // the limit that AtMostThreeAlternativeProbes checks.
    b.altProbeIds = {"vl1", "vl2", "missing", "tr1", "ss1"};
    expectGolden(b, "vless_reality_alternatives.json");
}

TEST(SingBoxConfigBuilder, GoldenAdBlockDns)
{
    SingBoxConfigBuilder b;
    b.servers = {ss("ss1"), vless("vl1"), vless("vl2", "none")};
    b.selectedServerId = "vl1";
    // All three can join the pool, so the default becomes the "auto-select" group. Its order is
    // vl1 as the selected server, then ss1 and vl2 in list order.
    b.autoPoolIds = {"ss1", "vl1", "vl2"};
    b.adBlockMode = AdBlockMode::adguardDns;
    expectGolden(b, "adblock_dns.json");
}

TEST(SingBoxConfigBuilder, GoldenHomeLanRuleBeforeLanBypass)
{
    SingBoxConfigBuilder b;
    // The resulting file is also the base document of the SingBoxConfigChecker tests, which
    // address its servers and rules by index. A change to these inputs that adds, drops or moves a
    // rule shifts those indexes, for example rule 2 for the home LAN and rule 8 for geoip-ru.
    b.servers = {vless("vl1"), wg("home")};
    b.directDefault = true;
    b.homeLanCidrs = {"192.168.1.0/24"};
    b.homeLanServerId = "home";
    b.ruServerId = "vl1";
    b.ruDomains = {"gosuslugi.ru"};
    b.forceTunnel = {"10.20.0.0/16", "Chat.Example.com"};
    expectGolden(b, "home_lan_rule.json");
}

// --- default tag, pool and alternatives -------------------------------------

TEST(SingBoxConfigBuilder, NoServersGivesTheSmallestConfiguration)
{
    // With no server the default outbound is "direct", and the resolver then carries no "detour"
    // key.
    const auto config = expectEngineAccepts(SingBoxConfigBuilder().buildJson());
    EXPECT_EQ(config["outbounds"].dump(), R"([{"type":"direct","tag":"direct"}])");
    EXPECT_FALSE(config.contains("endpoints"));
    EXPECT_EQ(config["dns"]["servers"].dump(), R"([{"type":"udp","tag":"dns-remote","server":"1.1.1.1"}])");
    EXPECT_EQ(config["route"]["final"], "direct");
    // Collected in document order, so this checks the sequence of the top-level sections and also
    // that no further section appears.
    QStringList keys;
    for (const auto& item : config.items())
        keys.push_back(QString::fromStdString(item.key()));
    EXPECT_EQ(keys, (QStringList{"log", "dns", "inbounds", "outbounds", "route"}));
    EXPECT_EQ(tagsOf(config["inbounds"]), (QStringList{"tun-in", "probe-in"}));
}

TEST(SingBoxConfigBuilder, RepeatedIdsKeepTheFirstServer)
{
    SingBoxConfigBuilder b;
    // Both servers would get the tag "srv-vl1", and the checker refuses a repeated tag, so one of
    // them has to go. The differing address shows which one stayed.
    auto second = vless("vl1");
    second.address = "other.example.com";
    b.servers = {vless("vl1"), second};
    const auto config = expectEngineAccepts(b.buildJson());
    EXPECT_EQ(tagsOf(config["outbounds"]), (QStringList{"srv-vl1", "direct"}));
    EXPECT_EQ(config["outbounds"][0]["server"], "vl1.example.com");
}

TEST(SingBoxConfigBuilder, DefaultTagFollowsSelectionPoolAndDirectChoice)
{
    // The cases spell out the precedence. Two or more usable pool members give "auto-select", even
    // with directDefault set. Otherwise directDefault gives "direct", then the selected server
    // counts, and an id that matches nothing falls back to the first server.
    const struct {
        const char* what;
        std::optional<QString> selected;
        bool directDefault;
        QStringList pool;
        const char* defaultTag;
        // Expected members of "auto-select" in order; empty means that the group must not exist.
        QStringList group;
    } cases[] = {
        {"selected server", QString("ss1"), false, {}, "srv-ss1", {}},
        {"unknown selection falls back to the first", QString("nope"), false, {}, "srv-vl1", {}},
        {"direct default", QString("ss1"), true, {}, "direct", {}},
        {"one usable pool member: no group", QString("ss1"), false, {"vl1", "wg1"}, "srv-ss1", {}},
        {"selected first in the group, then list order",
         QString("ss1"),
         false,
         {"vl2", "ss1", "vl1"},
         "auto-select",
         {"srv-ss1", "srv-vl1", "srv-vl2"}},
        {"WireGuard never joins the pool",
         std::nullopt,
         false,
         {"wg1", "vl2", "vl1"},
         "auto-select",
         {"srv-vl1", "srv-vl2"}},
        {"group even with direct default", std::nullopt, true, {"vl1", "vl2"}, "auto-select", {"srv-vl1", "srv-vl2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SingBoxConfigBuilder b;
        // The group follows this order, not the order of the pool. With ss1 selected, the pool
        // vl2, ss1, vl1 becomes ss1, vl1, vl2.
        b.servers = {vless("vl1"), wg("wg1"), ss("ss1"), vless("vl2")};
        b.selectedServerId = c.selected;
        b.directDefault = c.directDefault;
        b.autoPoolIds = c.pool;
        const auto config = expectEngineAccepts(b.buildJson());
        EXPECT_EQ(config["route"]["final"], c.defaultTag);
        const auto* group = findTagged(config["outbounds"], "auto-select");
        if (c.group.isEmpty()) {
            EXPECT_EQ(group, nullptr);
        } else {
            ASSERT_NE(group, nullptr);
            EXPECT_EQ((*group)["outbounds"].get<QStringList>(), c.group);
            EXPECT_EQ(config["outbounds"].back()["tag"], "auto-select"); // after "direct"
        }
    }
}

TEST(SingBoxConfigBuilder, AtMostThreeAlternativeProbes)
{
    SingBoxConfigBuilder b;
    b.servers = {vless("a"), vless("b"), vless("c"), vless("d"), vless("e")};
    b.selectedServerId = "a";
    // The selected "a" and the second "b" are dropped, which leaves b, c, d and e. The limit of
    // three then cuts off "e".
    b.altProbeIds = {"a", "b", "b", "c", "d", "e"};
    const auto config = expectEngineAccepts(b.buildJson());
    EXPECT_EQ(tagsOf(config["inbounds"]),
              (QStringList{"tun-in", "probe-in", "probe-alt-in-0", "probe-alt-in-1", "probe-alt-in-2"}));
    // Index 4 is the third alternative probe, after "tun-in", "probe-in" and the first two
    // alternatives.
    EXPECT_EQ(config["inbounds"][4]["listen_port"], 10812);
    // Sniffing and DNS hijacking take rules 0 and 1, so the probe rules start at 2. Each one ties
    // its inbound to one server: 2 to b, 3 to c and 4 to d.
    const auto& rules = config["route"]["rules"];
    EXPECT_EQ(rules[2].dump(), R"({"inbound":["probe-alt-in-0"],"outbound":"srv-b"})");
    EXPECT_EQ(rules[4].dump(), R"({"inbound":["probe-alt-in-2"],"outbound":"srv-d"})");
}

// --- DNS and outbounds per kind ---------------------------------------------

TEST(SingBoxConfigBuilder, AdGuardDnsUsesTwoResolvers)
{
    SingBoxConfigBuilder b;
    b.servers = {vless("vl1")};
    b.adBlockMode = AdBlockMode::adguardDns;
    // Declared without a reference, so this is a copy of the node and does not depend on how long
    // the returned document lives.
    const auto dns = expectEngineAccepts(b.buildJson())["dns"];
    // Nothing is selected, so the only server is the default outbound and both resolvers detour
    // through it. Only the first resolver is named as final.
    EXPECT_EQ(dns.dump(), R"({"servers":[{"type":"udp","tag":"dns-0","server":"94.140.14.14","detour":"srv-vl1"},)"
                          R"({"type":"udp","tag":"dns-1","server":"94.140.15.15","detour":"srv-vl1"}],)"
                          R"("final":"dns-0","strategy":"ipv4_only"})");
}

TEST(SingBoxConfigBuilder, OutboundShapesPerKind)
{
    auto ipv6Only = wg("w6");
    ipv6Only.allowedIps = {"::/0"};
    ipv6Only.mtu = 1280;
    ipv6Only.persistentKeepalive = 5;
    auto tlsNoFp = vless("vt", "tls");
    // VLESS keeps the "server_name" key even for a null name. No fingerprint is set either, so the
    // expected TLS object has no "utls" part.
    tlsNoFp.sni = QString();
    VmessServer vm;
    vm.id = "vm", vm.address = "vm.example.com", vm.port = 1, vm.uuid = "u", vm.network = "ws", vm.tls = "tls";
    vm.cipher = "", vm.sni = "";
    Hysteria2Server hy;
    hy.id = "hy", hy.address = "hy.example.com", hy.port = 2, hy.password = "p", hy.insecure = true;
    hy.obfs = "salamander", hy.obfsPassword = "ob", hy.downMbps = 100, hy.sni = "s.example.com";
    Hysteria2Server hyNoObfs = hy;
    // Each change removes something from the output: an obfs kind other than "salamander" drops
    // the whole obfs object although its password is still set, insecure = false drops its key,
    // and the reset rate drops "down_mbps".
    hyNoObfs.id = "hy2", hyNoObfs.obfs = "other", hyNoObfs.insecure = false, hyNoObfs.downMbps.reset();
    TuicServer tu;
    tu.id = "tu", tu.address = "tu.example.com", tu.port = 3, tu.uuid = "u", tu.password = "p";
    tu.congestionControl = "", tu.alpn = "";
    TrojanServer trPlain;
    trPlain.id = "tp", trPlain.address = "tp.example.com", trPlain.port = 4, trPlain.password = "p";
    // Security "none" leaves out the TLS object altogether, so the fingerprint set here has no
    // effect.
    trPlain.security = "none", trPlain.fingerprint = "chrome";

    SingBoxConfigBuilder b;
    b.servers = {ipv6Only, tlsNoFp, vm, hy, hyNoObfs, tu, trPlain};
    // The WireGuard server sets its own MTU of 1280, and the endpoint below shows that it wins
    // over this value.
    b.tunMtu = 1400;
    const auto config = expectEngineAccepts(b.buildJson());
    const auto& out = config["outbounds"];
    // The whole node is compared as text, so an unexpected extra key fails just like a missing
    // one.
    const struct {
        const char* tag;
        const char* expected;
    } cases[] = {
        {"srv-vt", R"({"type":"vless","tag":"srv-vt","server":"vt.example.com","server_port":443,"uuid":"u",)"
                   R"("packet_encoding":"xudp","tls":{"enabled":true,"server_name":""}})"},
        {"srv-vm", R"({"type":"vmess","tag":"srv-vm","server":"vm.example.com","server_port":1,"uuid":"u",)"
                   R"("security":"auto","alter_id":0,"tls":{"enabled":true},"transport":{"type":"ws","path":"/"}})"},
        {"srv-hy", R"({"type":"hysteria2","tag":"srv-hy","server":"hy.example.com","server_port":2,"password":"p",)"
                   R"("down_mbps":100,"tls":{"enabled":true,"server_name":"s.example.com","insecure":true,)"
                   R"("alpn":["h3"]},"obfs":{"type":"salamander","password":"ob"}})"},
        {"srv-hy2", R"({"type":"hysteria2","tag":"srv-hy2","server":"hy.example.com","server_port":2,)"
                    R"("password":"p","tls":{"enabled":true,"server_name":"s.example.com","alpn":["h3"]}})"},
        {"srv-tu", R"({"type":"tuic","tag":"srv-tu","server":"tu.example.com","server_port":3,"uuid":"u",)"
                   R"("password":"p","congestion_control":"bbr","tls":{"enabled":true,"alpn":["h3"]}})"},
        {"srv-tp", R"({"type":"trojan","tag":"srv-tp","server":"tp.example.com","server_port":4,"password":"p"})"},
    };
    for (const auto& c : cases) {
        const auto* outbound = findTagged(out, c.tag);
        ASSERT_NE(outbound, nullptr) << c.tag;
        EXPECT_EQ(outbound->dump(), c.expected) << c.tag;
    }
    // Outbounds are grouped by kind and not kept in list order: Trojan was added last but follows
    // VLESS directly. The WireGuard server is absent because it becomes an endpoint.
    EXPECT_EQ(tagsOf(out), (QStringList{"srv-vt", "srv-tp", "srv-vm", "srv-hy", "srv-hy2", "srv-tu", "direct"}));
    EXPECT_EQ(config["endpoints"][0].dump(),
              R"({"type":"wireguard","tag":"srv-w6","system":false,"mtu":1280,"address":["10.0.0.2/32"],)"
              R"("private_key":"cPriv=","peers":[{"address":"203.0.113.10","port":51820,"public_key":"sPub=",)"
              R"("allowed_ips":["0.0.0.0/0"],"persistent_keepalive_interval":5}]})");
}

// --- imported servers -------------------------------------------------------

TEST(SingBoxConfigBuilder, ImportedServersGiveAConfigurationTheEngineTakes)
{
    // The order matters, because the servers are picked by index below: 0 is WireGuard, 1 VLESS, 2
    // Trojan and 3 Shadowsocks.
    const QString texts[] = {
        "[Interface]\nPrivateKey = k=\nAddress = 10.8.0.2, fd00:8::2\nMTU = 1380\n"
        "[Peer]\nPublicKey = p=\nAllowedIPs = 10.8.0.1, 10.9.0.0/16\nEndpoint = wg.example.com:51820\n",
        "vless://b831381d-6324-4d53-ad4f-8cda48b30811@vl.example.com:443?security=reality&pbk=K&sid=6ba85179e30d4fc2"
        "&fp=chrome&flow=xtls-rprx-vision&type=ws&path=%2Fws#VL",
        "trojan://pw@tr.example.com:443?type=grpc&serviceName=svc&sni=tr.example.com",
        "ss://aes-256-gcm:pw@ss.example.com:8388",
        "hy2://pw@hy.example.com:443?obfs=salamander&obfs-password=o&upmbps=50",
        "tuic://u:p@tu.example.com:443?congestion_control=cubic&alpn=h3",
    };
    SingBoxConfigBuilder b;
    for (const auto& text : texts)
        b.servers.push_back(parseServerConfig(text));
    b.selectedServerId = serverId(b.servers.first());
    // The selected server is WireGuard, which cannot join the pool, so the group consists of the
    // VLESS and Trojan servers only.
    b.autoPoolIds = {serverId(b.servers[1]), serverId(b.servers[2])};
    b.altProbeIds = {serverId(b.servers[3])};
    b.homeLanCidrs = {"192.168.1.0/24"};
    b.homeLanServerId = serverId(b.servers.first());
    // The /33 entry is no valid network. Written into a rule it would make the engine refuse the
    // configuration, so the builder has to leave it out.
    b.forceTunnel = {"10.20.0.0/16", "10.0.0.0/33", "example.com"};
    b.ruDirect = true;
    b.adBlockMode = AdBlockMode::geosite;
    const auto config = expectEngineAccepts(b.buildJson());
    EXPECT_EQ(config["endpoints"][0]["address"].dump(), R"(["10.8.0.2/32","fd00:8::2/128"])");
    EXPECT_EQ(config["endpoints"][0]["peers"][0]["allowed_ips"].dump(), R"(["10.8.0.1/32","10.9.0.0/16"])");
}
