// The stored JSON and the text form of every record, as they were before the
// records were declared through field tables: key order, defaults, nulls,
// escaping and the fields left out of diagnostics must not move.
#include "core/models/account_slot.h"
#include "core/models/app_route_rule.h"
#include "core/models/mock_location.h"
#include "core/models/self_server_params.h"
#include "core/models/self_server_wg_params.h"
#include "core/models/server.h"
#include "core/routing/split_tunnel_config.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

using namespace orbvane;
using json = nlohmann::ordered_json;

namespace {

// One server of each of the seven kinds, in the order in which the cases index them: servers[0] is
// wireGuard, servers[6] is tuic. Where a field has a default, the value here differs from it, for
// example encryption none2 against none, and the trojan security none against tls. A field lost on
// reading would come back as its default and break the round trip; with default values here the
// loss would not show.
std::vector<Server> filled()
{
    WireGuardServer wg;
    // The quotes in the name test escaping: the JSON puts a backslash before them, the text form
    // leaves them bare. The Cyrillic letters stay plain UTF-8 in both.
    wg.id = "w1", wg.name = "Дом \"WG\"", wg.address = "203.0.113.5", wg.port = 51820;
    wg.privateKey = "cHJpdg==", wg.peerPublicKey = "cHVi", wg.preSharedKey = "cHNr";
    // Two entries in a list show its separator: a bare comma in the JSON, a comma and a space in
    // the text form.
    wg.localAddresses = {"10.8.0.2/32", "fd00::2/128"}, wg.allowedIps = {"0.0.0.0/0"}, wg.dns = {"1.1.1.1", "9.9.9.9"};
    wg.mtu = 1380, wg.persistentKeepalive = 15;
    VlessServer vl;
    // The order of these assignments is free and does not show the order of the output: network is
    // set late but written right after encryption.
    vl.id = "v1", vl.name = "Reality", vl.address = "vl.example.com", vl.port = 443, vl.uuid = "u-1";
    vl.flow = "xtls-rprx-vision", vl.encryption = "none2", vl.security = "reality", vl.sni = "www.example.org";
    vl.publicKey = "pk", vl.shortId = "ab12", vl.fingerprint = "firefox", vl.network = "grpc";
    vl.path = "/p", vl.host = "h.example", vl.serviceName = "svc";
    ShadowsocksServer ss;
    ss.id = "s1", ss.name = "SS", ss.address = "ss.example.com", ss.port = 8388, ss.method = "aes-256-gcm";
    // Colon, comma and space are also the separators of the text form. They come out unescaped
    // there, so that form cannot be split back into fields reliably; in the JSON the quotes keep
    // the value whole.
    ss.password = "p:w, x";
    TrojanServer tr;
    tr.id = "t1", tr.name = "TR", tr.address = "tr.example.com", tr.port = 443, tr.password = "pw";
    tr.network = "ws", tr.security = "none", tr.path = "/ws", tr.host = "cdn.example.com", tr.sni = "tr.example.com";
    tr.fingerprint = "chrome", tr.serviceName = "g";
    VmessServer vm;
    // tls is a text, not a flag: empty by default and "tls" here, whereas insecure in the two
    // kinds below is a boolean.
    vm.id = "m1", vm.name = "VM", vm.address = "vm.example.com", vm.port = 8443, vm.uuid = "u-2", vm.alterId = 2;
    vm.cipher = "aes-128-gcm", vm.tls = "tls", vm.network = "ws", vm.sni = "s.example", vm.path = "/v";
    vm.host = "vh", vm.serviceName = "vs";
    Hysteria2Server hy;
    hy.id = "h1", hy.name = "HY", hy.address = "hy.example.com", hy.port = 443, hy.password = "pw";
    // Unset has two spellings in this record: upMbps and downMbps are null by default, obfs and
    // obfsPassword are empty texts.
    hy.sni = "hy.sni", hy.insecure = true, hy.obfs = "salamander", hy.obfsPassword = "ob", hy.upMbps = 50;
    hy.downMbps = 200;
    TuicServer tu;
    tu.id = "c1", tu.name = "TU", tu.address = "tu.example.com", tu.port = 443, tu.uuid = "u-3", tu.password = "pw";
    // alpn is a single text even with two protocols in it: the comma stays inside the value and no
    // list is written. The slash is not escaped in the JSON.
    tu.sni = "tu.sni", tu.congestionControl = "cubic", tu.insecure = true, tu.alpn = "h3,spdy/3.1";
    return {wg, vl, ss, tr, vm, hy, tu};
}

// The same seven kinds in the same order, each from a short set of keys. They are read from JSON
// and not constructed directly, so the cases show the defaults that reading supplies for missing
// keys.
std::vector<Server> bare()
{
    // runtimeType picks the kind that serverFromJson builds. The cases refer to these rows by
    // index, so inserting or moving a row shifts the record a case compares.
    const char* texts[] = {
        R"({"id":"w","name":"n","address":"h","port":1,"privateKey":"k","peerPublicKey":"p","runtimeType":"wireGuard"})",
        R"({"id":"v","name":"n","address":"h","port":1,"uuid":"u","runtimeType":"vless"})",
        R"({"id":"s","name":"n","address":"h","port":1,"method":"m","password":"p","runtimeType":"shadowsocks"})",
        R"({"id":"t","name":"n","address":"h","port":1,"password":"p","runtimeType":"trojan"})",
        R"({"id":"m","name":"n","address":"h","port":1,"uuid":"u","runtimeType":"vmess"})",
        R"({"id":"h","name":"n","address":"h","port":1,"password":"p","runtimeType":"hysteria2"})",
        R"({"id":"c","name":"n","address":"h","port":1,"uuid":"u","password":"p","runtimeType":"tuic"})",
    };
    std::vector<Server> out;
    // A row that cannot be read throws out of this function and ends the test before a single case
    // is compared.
    for (auto t : texts)
        out.push_back(serverFromJson(json::parse(t)));
    return out;
}

// Actual and expected forms side by side. The actual ones are computed while the case is built, so
// records of different types fit into one array and the loop needs to know none of them.
struct Case {
    const char* label;
    std::string stored;
    QString text;
    // Worked out in caseOf, where the record type is still known.
    bool roundTrips;
    const char* expectedStored;
    const char* expectedText;
};

// For records that have toJson, toString, a static fromJson and an equality operator of their own.
// Server is handled by free functions and takes the overload below.
template <typename Record>
Case caseOf(const char* label, const Record& record, const char* stored, const char* text)
{
    // The initialisers follow the field order of Case. The round trip takes the JSON value itself,
    // not the dumped text, so the parser has no part in it.
    return {label, record.toJson().dump(), record.toString(), Record::fromJson(record.toJson()) == record, stored,
            text};
}

// For a Server argument both overloads match equally well, and the non-template one wins. A single
// kind such as WireGuardServer passed on its own would need a conversion here and would pick the
// template instead, so the cases pass elements of a vector of Server.
Case caseOf(const char* label, const Server& server, const char* stored, const char* text)
{
    return {label,
            serverToJson(server).dump(),
            serverToString(server),
            serverFromJson(serverToJson(server)) == server,
            stored,
            text};
}

} // namespace

// Each form is compared as a whole, so a renamed key, a moved key or a changed default fails here.
// A new field has to be added to the expected JSON at the place where the record writes it, and to
// the expected text as well unless the record keeps it out of there.
TEST(RecordTextForms, StoredJsonAndTextFormOfEveryRecord)
{
    const auto servers = filled();
    // The variable hides the function of the same name, already within its own initialiser, so the
    // call needs the leading ::.
    const auto bare = ::bare();
    const AccountSlot slot{.clientId = "c-1", .email = "a@b", .label = "Работа"};
    const AppRouteRule rule{
        .packageName = "org.x", .uid = 10123, .target = RouteTarget::useDefault, .serverId = QStringLiteral("srv")};
    // The coordinates have four decimals, as many as the text form shows, so both forms carry the
    // same digits here.
    const MockLocation location{.name = "Москва", .lat = 55.7558, .lng = 37.6173};
    // decoy is not set, so its default shows in this case too. port and allowLan differ from
    // theirs: 8443 against 443, false against true.
    SelfServerParams params;
    params.uuid = "u", params.privateKey = "priv", params.publicKey = "pub", params.shortId = "ab", params.port = 8443;
    params.name = "n", params.allowLan = false, params.lanSubnet = "192.168.1.0/24";
    SelfServerWgParams wg;
    // privateKey is written to the JSON but left out of the text form, as in SelfServerParams. A
    // change that lets wpriv or priv into the text fails the comparison.
    wg.privateKey = "wpriv", wg.publicKey = "wpub", wg.subnet = "10.9.0.0/24", wg.port = 1, wg.mtu = 1300;
    wg.name = "wn", wg.allowLan = false, wg.lanSubnet = "10.1.0.0/16";
    // The peers take opposite values: one has a pre-shared key and fullTunnel, the other an empty
    // key and no fullTunnel. Their text form leaves out privateKey and presharedKey, also when
    // they are printed inside the parent. Designated initialisers must keep the order in which
    // WgPeer declares its fields.
    wg.peers = {WgPeer{.name = "phone",
                       .publicKey = "pp",
                       .privateKey = "ppriv",
                       .address = "10.9.0.2",
                       .presharedKey = "psk",
                       .fullTunnel = true},
                WgPeer{.name = "laptop",
                       .publicKey = "lp",
                       .privateKey = "lpriv",
                       .address = "10.9.0.3",
                       .presharedKey = "",
                       .fullTunnel = false}};
    // The mode differs from the default, exclude. The JSON holds the bare include, the text form
    // puts SplitTunnelMode before it.
    const SplitTunnelConfig split{.enabled = true, .mode = SplitTunnelMode::include, .packages = {"a.b", "c.d"}};

    // Adjacent raw strings join into one text: line breaks between them add nothing, but each
    // space inside a literal counts. The JSON of a server ends with runtimeType, while its text
    // form names the kind in the prefix, as in Server.vless, and otherwise lists the same fields
    // in the same order. In the defaults cases an unset optional such as sni is null in both
    // forms, whereas an empty text leaves nothing after its colon, as in "flow: , encryption:
    // none".
    const Case cases[] = {
        caseOf("wireGuard, every field set", servers[0],
               R"({"id":"w1","name":"Дом \"WG\"","address":"203.0.113.5","port":51820,)"
               R"("privateKey":"cHJpdg==","peerPublicKey":"cHVi","preSharedKey":"cHNr",)"
               R"("localAddresses":["10.8.0.2/32","fd00::2/128"],"allowedIps":["0.0.0.0/0"],)"
               R"("dns":["1.1.1.1","9.9.9.9"],"mtu":1380,"persistentKeepalive":15,"runtimeType":"wireGuard"})",
               R"(Server.wireGuard(id: w1, name: Дом "WG", address: 203.0.113.5, port: 51820, )"
               R"(privateKey: cHJpdg==, peerPublicKey: cHVi, preSharedKey: cHNr, )"
               R"(localAddresses: [10.8.0.2/32, fd00::2/128], allowedIps: [0.0.0.0/0], dns: [1.1.1.1, )"
               R"(9.9.9.9], mtu: 1380, persistentKeepalive: 15))"),
        caseOf("vless, every field set", servers[1],
               R"({"id":"v1","name":"Reality","address":"vl.example.com","port":443,"uuid":"u-1",)"
               R"("flow":"xtls-rprx-vision","encryption":"none2","network":"grpc","security":"reality",)"
               R"("sni":"www.example.org","publicKey":"pk","shortId":"ab12","fingerprint":"firefox",)"
               R"("path":"/p","host":"h.example","serviceName":"svc","runtimeType":"vless"})",
               R"(Server.vless(id: v1, name: Reality, address: vl.example.com, port: 443, uuid: u-1, )"
               R"(flow: xtls-rprx-vision, encryption: none2, network: grpc, security: reality, )"
               R"(sni: www.example.org, publicKey: pk, shortId: ab12, fingerprint: firefox, path: /p, )"
               R"(host: h.example, serviceName: svc))"),
        caseOf("shadowsocks, every field set", servers[2],
               R"({"id":"s1","name":"SS","address":"ss.example.com","port":8388,"method":"aes-256-gcm",)"
               R"("password":"p:w, x","runtimeType":"shadowsocks"})",
               R"(Server.shadowsocks(id: s1, name: SS, address: ss.example.com, port: 8388, )"
               R"(method: aes-256-gcm, password: p:w, x))"),
        caseOf("trojan, every field set", servers[3],
               R"({"id":"t1","name":"TR","address":"tr.example.com","port":443,"password":"pw",)"
               R"("network":"ws","security":"none","sni":"tr.example.com","fingerprint":"chrome",)"
               R"("path":"/ws","host":"cdn.example.com","serviceName":"g","runtimeType":"trojan"})",
               R"(Server.trojan(id: t1, name: TR, address: tr.example.com, port: 443, password: pw, )"
               R"(network: ws, security: none, sni: tr.example.com, fingerprint: chrome, path: /ws, )"
               R"(host: cdn.example.com, serviceName: g))"),
        caseOf("vmess, every field set", servers[4],
               R"({"id":"m1","name":"VM","address":"vm.example.com","port":8443,"uuid":"u-2","alterId":2,)"
               R"("cipher":"aes-128-gcm","network":"ws","tls":"tls","sni":"s.example","path":"/v",)"
               R"("host":"vh","serviceName":"vs","runtimeType":"vmess"})",
               R"(Server.vmess(id: m1, name: VM, address: vm.example.com, port: 8443, uuid: u-2, )"
               R"(alterId: 2, cipher: aes-128-gcm, network: ws, tls: tls, sni: s.example, path: /v, )"
               R"(host: vh, serviceName: vs))"),
        caseOf("hysteria2, every field set", servers[5],
               R"({"id":"h1","name":"HY","address":"hy.example.com","port":443,"password":"pw",)"
               R"("sni":"hy.sni","insecure":true,"obfs":"salamander","obfsPassword":"ob","upMbps":50,)"
               R"("downMbps":200,"runtimeType":"hysteria2"})",
               R"(Server.hysteria2(id: h1, name: HY, address: hy.example.com, port: 443, password: pw, )"
               R"(sni: hy.sni, insecure: true, obfs: salamander, obfsPassword: ob, upMbps: 50, )"
               R"(downMbps: 200))"),
        caseOf("tuic, every field set", servers[6],
               R"({"id":"c1","name":"TU","address":"tu.example.com","port":443,"uuid":"u-3","password":"pw",)"
               R"("sni":"tu.sni","congestionControl":"cubic","insecure":true,"alpn":"h3,spdy/3.1",)"
               R"("runtimeType":"tuic"})",
               R"(Server.tuic(id: c1, name: TU, address: tu.example.com, port: 443, uuid: u-3, )"
               R"(password: pw, sni: tu.sni, congestionControl: cubic, insecure: true, alpn: h3,spdy/3.1))"),
        caseOf("wireGuard, defaults", bare[0],
               R"({"id":"w","name":"n","address":"h","port":1,"privateKey":"k","peerPublicKey":"p",)"
               R"("preSharedKey":null,"localAddresses":["10.0.0.2/32"],"allowedIps":["0.0.0.0/0","::/0"],)"
               R"("dns":[],"mtu":null,"persistentKeepalive":null,"runtimeType":"wireGuard"})",
               R"(Server.wireGuard(id: w, name: n, address: h, port: 1, privateKey: k, peerPublicKey: p, )"
               R"(preSharedKey: null, localAddresses: [10.0.0.2/32], allowedIps: [0.0.0.0/0, ::/0], )"
               R"(dns: [], mtu: null, persistentKeepalive: null))"),
        caseOf("vless, defaults", bare[1],
               R"({"id":"v","name":"n","address":"h","port":1,"uuid":"u","flow":"","encryption":"none",)"
               R"("network":"tcp","security":"none","sni":null,"publicKey":null,"shortId":null,)"
               R"("fingerprint":null,"path":"","host":"","serviceName":"","runtimeType":"vless"})",
               R"(Server.vless(id: v, name: n, address: h, port: 1, uuid: u, flow: , encryption: none, )"
               R"(network: tcp, security: none, sni: null, publicKey: null, shortId: null, )"
               R"(fingerprint: null, path: , host: , serviceName: ))"),
        caseOf("shadowsocks, defaults", bare[2],
               R"({"id":"s","name":"n","address":"h","port":1,"method":"m","password":"p",)"
               R"("runtimeType":"shadowsocks"})",
               R"(Server.shadowsocks(id: s, name: n, address: h, port: 1, method: m, password: p))"),
        caseOf("trojan, defaults", bare[3],
               R"({"id":"t","name":"n","address":"h","port":1,"password":"p","network":"tcp",)"
               R"("security":"tls","sni":null,"fingerprint":null,"path":"","host":"","serviceName":"",)"
               R"("runtimeType":"trojan"})",
               R"(Server.trojan(id: t, name: n, address: h, port: 1, password: p, network: tcp, )"
               R"(security: tls, sni: null, fingerprint: null, path: , host: , serviceName: ))"),
        caseOf("vmess, defaults", bare[4],
               R"({"id":"m","name":"n","address":"h","port":1,"uuid":"u","alterId":0,"cipher":"auto",)"
               R"("network":"tcp","tls":"","sni":null,"path":"","host":"","serviceName":"",)"
               R"("runtimeType":"vmess"})",
               R"(Server.vmess(id: m, name: n, address: h, port: 1, uuid: u, alterId: 0, cipher: auto, )"
               R"(network: tcp, tls: , sni: null, path: , host: , serviceName: ))"),
        caseOf("hysteria2, defaults", bare[5],
               R"({"id":"h","name":"n","address":"h","port":1,"password":"p","sni":null,"insecure":false,)"
               R"("obfs":"","obfsPassword":"","upMbps":null,"downMbps":null,"runtimeType":"hysteria2"})",
               R"(Server.hysteria2(id: h, name: n, address: h, port: 1, password: p, sni: null, )"
               R"(insecure: false, obfs: , obfsPassword: , upMbps: null, downMbps: null))"),
        caseOf("tuic, defaults", bare[6],
               R"({"id":"c","name":"n","address":"h","port":1,"uuid":"u","password":"p","sni":null,)"
               R"("congestionControl":"bbr","insecure":false,"alpn":"h3","runtimeType":"tuic"})",
               R"(Server.tuic(id: c, name: n, address: h, port: 1, uuid: u, password: p, sni: null, )"
               R"(congestionControl: bbr, insecure: false, alpn: h3))"),
        caseOf("AccountSlot", slot, R"({"client_id":"c-1","email":"a@b","label":"Работа"})",
               R"(AccountSlot(clientId: c-1, email: a@b, label: Работа))"),
        caseOf("AppRouteRule", rule, R"({"packageName":"org.x","uid":10123,"target":"useDefault","serverId":"srv"})",
               R"(AppRouteRule(packageName: org.x, uid: 10123, target: RouteTarget.useDefault, )"
               R"(serverId: srv))"),
        caseOf("MockLocation", location, R"({"name":"Москва","lat":55.7558,"lng":37.6173})",
               R"(Москва (55.7558, 37.6173))"),
        caseOf("SelfServerParams", params,
               R"({"uuid":"u","privateKey":"priv","publicKey":"pub","shortId":"ab","port":8443,)"
               R"("decoy":"www.microsoft.com","name":"n","allowLan":false,"lanSubnet":"192.168.1.0/24"})",
               R"(SelfServerParams(uuid: u, publicKey: pub, shortId: ab, port: 8443, )"
               R"(decoy: www.microsoft.com, name: n, allowLan: false, lanSubnet: 192.168.1.0/24))"),
        caseOf("SelfServerParams, defaults", SelfServerParams{},
               R"({"uuid":"","privateKey":"","publicKey":"","shortId":"","port":443,)"
               R"("decoy":"www.microsoft.com","name":"","allowLan":true,"lanSubnet":""})",
               R"(SelfServerParams(uuid: , publicKey: , shortId: , port: 443, decoy: www.microsoft.com, )"
               R"(name: , allowLan: true, lanSubnet: ))"),
        caseOf("SelfServerWgParams with peers", wg,
               R"({"privateKey":"wpriv","publicKey":"wpub","subnet":"10.9.0.0/24","port":1,"mtu":1300,)"
               R"("name":"wn","allowLan":false,"lanSubnet":"10.1.0.0/16","peers":[{"name":"phone",)"
               R"("publicKey":"pp","privateKey":"ppriv","address":"10.9.0.2","presharedKey":"psk",)"
               R"("fullTunnel":true},{"name":"laptop","publicKey":"lp","privateKey":"lpriv",)"
               R"("address":"10.9.0.3","presharedKey":"","fullTunnel":false}]})",
               R"(SelfServerWgParams(publicKey: wpub, subnet: 10.9.0.0/24, port: 1, mtu: 1300, name: wn, )"
               R"(allowLan: false, lanSubnet: 10.1.0.0/16, peers: [WgPeer(name: phone, publicKey: pp, )"
               R"(address: 10.9.0.2, fullTunnel: true), WgPeer(name: laptop, publicKey: lp, )"
               R"(address: 10.9.0.3, fullTunnel: false)]))"),
        caseOf("SelfServerWgParams, defaults", SelfServerWgParams{},
               R"({"privateKey":"","publicKey":"","subnet":"10.66.0.0/24","port":51820,"mtu":1420,"name":"",)"
               R"("allowLan":true,"lanSubnet":"","peers":[]})",
               R"(SelfServerWgParams(publicKey: , subnet: 10.66.0.0/24, port: 51820, mtu: 1420, name: , )"
               R"(allowLan: true, lanSubnet: , peers: []))"),
        caseOf("WgPeer", wg.peers[0],
               R"({"name":"phone","publicKey":"pp","privateKey":"ppriv","address":"10.9.0.2",)"
               R"("presharedKey":"psk","fullTunnel":true})",
               R"(WgPeer(name: phone, publicKey: pp, address: 10.9.0.2, fullTunnel: true))"),
        caseOf("SplitTunnelConfig", split, R"({"enabled":true,"mode":"include","packages":["a.b","c.d"]})",
               R"(SplitTunnelConfig(enabled: true, mode: SplitTunnelMode.include, packages: [a.b, c.d]))"),
        caseOf("SplitTunnelConfig, defaults", SplitTunnelConfig{},
               R"({"enabled":false,"mode":"exclude","packages":[]})",
               R"(SplitTunnelConfig(enabled: false, mode: SplitTunnelMode.exclude, packages: []))"),
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The compact dump is compared character by character, so key order and keys holding null
        // count as much as the values.
        EXPECT_EQ(c.stored, c.expectedStored);
        // The literals are UTF-8 and some hold Cyrillic names, hence the explicit conversion.
        EXPECT_EQ(c.text, QString::fromUtf8(c.expectedText));
        EXPECT_TRUE(c.roundTrips);
    }
}

// Each row has a single fault, so the outcome does not depend on the order in which a reader
// checks its fields. A required key gives the same kind of message when it is missing as when it
// has the wrong type: the first row lacks id and the shadowsocks row lacks password, yet both are
// told that it "must be text".
TEST(RecordTextForms, ReadErrorsNameTheRecordAndTheKey)
{
    // The readers return different types; these wrappers drop the result and give the rows one
    // common signature.
    const std::function<void(const json&)> server = [](const json& j) { serverFromJson(j); };
    const std::function<void(const json&)> rule = [](const json& j) { AppRouteRule::fromJson(j); };
    const std::function<void(const json&)> params = [](const json& j) { SelfServerParams::fromJson(j); };
    const std::function<void(const json&)> wg = [](const json& j) { SelfServerWgParams::fromJson(j); };
    const std::function<void(const json&)> peer = [](const json& j) { WgPeer::fromJson(j); };
    const std::function<void(const json&)> split = [](const json& j) { SplitTunnelConfig::fromJson(j); };
    // fromJson throws on a faulty location, where MockLocation::decode returns an empty optional.
    const std::function<void(const json&)> location = [](const json& j) { MockLocation::fromJson(j); };
    const struct {
        // Refers to one of the functions named above, which live until the end of the test, so the
        // rows share them without copying.
        const std::function<void(const json&)>& read;
        const char* stored;
        // The whole text of what(), not a part of it. A faulty peer inside wg is reported as
        // WgPeer, not as its parent. One number in dns refuses the whole list, and a nullable
        // field such as sni still refuses a wrong type. A target or mode that is a number is
        // reported as an unknown value, `3` or `1`, while a missing target has a message of its
        // own. The location messages follow a wording of their own.
        const char* message;
    } cases[] = {
        {server, R"({"name":"n","address":"h","port":1,"uuid":"u","runtimeType":"vless"})",
         R"(VlessServer: "id" must be text)"},
        {server, R"({"id":"a","name":"n","address":"h","port":"1","uuid":"u","runtimeType":"vmess"})",
         R"(VmessServer: "port" must be a number)"},
        {server, R"({"id":"a","name":"n","address":"h","port":1,"password":"p","sni":5,"runtimeType":"trojan"})",
         R"(TrojanServer: "sni" must be text)"},
        {server,
         R"({"id":"a","name":"n","address":"h","port":1,"password":"p","insecure":1,"runtimeType":"hysteria2"})",
         R"(Hysteria2Server: "insecure" must be a boolean)"},
        {server,
         R"({"id":"a","name":"n","address":"h","port":1,"password":"p","upMbps":"5","runtimeType":"hysteria2"})",
         R"(Hysteria2Server: "upMbps" must be a number)"},
        {server,
         R"({"id":"a","name":"n","address":"h","port":1,"uuid":"u","password":"p","alpn":["h3"],"runtimeType":"tuic"})",
         R"(TuicServer: "alpn" must be text)"},
        {server,
         R"({"id":"a","name":"n","address":"h","port":1,"privateKey":"k","peerPublicKey":"p","dns":["1",2],"runtimeType":"wireGuard"})",
         R"(WireGuardServer: "dns" must be a list of text)"},
        {server,
         R"({"id":"a","name":"n","address":"h","port":1,"privateKey":"k","peerPublicKey":"p","mtu":true,"runtimeType":"wireGuard"})",
         R"(WireGuardServer: "mtu" must be a number)"},
        {server, R"({"id":"a","name":"n","address":"h","port":1,"method":"m","runtimeType":"shadowsocks"})",
         R"(ShadowsocksServer: "password" must be text)"},
        {server, R"({"id":"a","name":"n","address":"h","port":1,"uuid":"u","alterId":"0","runtimeType":"vmess"})",
         R"(VmessServer: "alterId" must be a number)"},
        {rule, R"({"packageName":"a","uid":1})",
         R"(A value must be provided. Supported values: server, direct, block, useDefault)"},
        {rule, R"({"packageName":"a","uid":1,"target":"x"})",
         R"(`x` is not one of the supported values: server, direct, block, useDefault)"},
        {rule, R"({"packageName":"a","uid":1,"target":3})",
         R"(`3` is not one of the supported values: server, direct, block, useDefault)"},
        {rule, R"({"packageName":"a","uid":"1","target":"direct"})", R"(AppRouteRule: "uid" must be a number)"},
        {rule, R"([1])", R"(AppRouteRule: a JSON object is expected)"},
        {params, R"({"port":"443"})", R"(SelfServerParams: "port" must be a number)"},
        {params, R"({"allowLan":"yes"})", R"(SelfServerParams: "allowLan" must be a boolean)"},
        {wg, R"({"peers":{}})", R"(SelfServerWgParams: "peers" must be a list)"},
        {wg, R"({"peers":[{"fullTunnel":"yes"}]})", R"(WgPeer: "fullTunnel" must be a boolean)"},
        {wg, R"({"mtu":"1"})", R"(SelfServerWgParams: "mtu" must be a number)"},
        {peer, R"({"name":1})", R"(WgPeer: "name" must be text)"},
        {split, R"({"mode":"bypass"})", R"(`bypass` is not one of the supported values: exclude, include)"},
        {split, R"({"mode":1})", R"(`1` is not one of the supported values: exclude, include)"},
        {split, R"({"packages":"a"})", R"(SplitTunnelConfig: "packages" must be a list of text)"},
        {location, R"({"name":"x","lat":"1","lng":2})", R"(location needs a number "lat")"},
        {location, R"({"name":3,"lat":1,"lng":2})", R"(location "name" is not a text)"},
        {location, R"([1])", R"(location is not a JSON object)"},
        {location, R"({"lat":1})", R"(location needs a number "lng")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        try {
            // A row that is not valid JSON throws here too, but with the parser's message, so a
            // slip in the table does not pass for the expected error.
            c.read(json::parse(c.stored));
            // ADD_FAILURE records the failure and lets the loop go on to the next row; FAIL would
            // leave the test.
            ADD_FAILURE() << "read without an error";
        } catch (const std::exception& e) {
            // The catch takes anything derived from std::exception, so the text decides and not
            // the class. EXPECT_STREQ compares characters, where EXPECT_EQ on two C strings would
            // compare addresses.
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}
