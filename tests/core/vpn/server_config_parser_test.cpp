#include "core/models/server.h"
#include "core/util/format_error.h"
#include "core/vpn/server_config_parser.h"
#include "core/vpn/server_import_error.h"

#include <QUuid>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace orbvane;
using json = nlohmann::ordered_json;

namespace {

QString b64(const QByteArray& bytes, bool urlSafeUnpadded = false)
{
    return QString::fromLatin1(urlSafeUnpadded
                                   ? bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
                                   : bytes.toBase64());
}

// The stored form of the parsed server, its random id replaced by "x".
std::string storedWithoutId(const Server& server)
{
    return serverToJson(copyServerWith(server, QStringLiteral("x"), std::nullopt)).dump();
}

QString parseError(const QString& text)
{
    try {
        parseServerConfig(text);
    } catch (const FormatError& e) {
        return e.message();
    }
    return QStringLiteral("<parsed>");
}

struct LinkCase {
    const char* what;
    QString link;
    const char* expected; // stored JSON with "id":"x"
};

const QByteArray kVmessFull =
    R"({"v":"2","ps":"VM Москва","add":"VM.example.com","port":"443","id":"8a1c7f3e-0000-4000-8000-000000000001",)"
    R"("aid":"0","scy":"","net":"ws","type":"none","host":"h.example.com","path":"/vm","tls":"tls","sni":"s.example.com"})";
const QByteArray kVmessBare =
    R"({"add":"203.0.113.9","port":8080,"id":"u-2","aid":2,"net":"grpc","path":"grpc-svc","tls":""})";

const char* const kWgConf = "# exported by a router\r\n"
                            "[Interface]\r\n"
                            "PrivateKey = yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=\r\n"
                            "Address = 10.66.0.2/32, fd00:66::2/128 ,\r\n"
                            "DNS = 1.1.1.1,8.8.8.8\r\n"
                            "MTU = 1380\r\n"
                            "\r\n"
                            "[Peer]\r\n"
                            "# home router\r\n"
                            "PublicKey = xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\r\n"
                            "PresharedKey =   \r\n"
                            "AllowedIPs = 0.0.0.0/0\r\n"
                            "Endpoint = vpn.example.net:51820\r\n"
                            "PersistentKeepalive = 21\r\n";

} // namespace

// --- every kind, with the forms links take in the wild ----------------------

TEST(ParseServerConfig, LinksGiveTheirRecords)
{
    const LinkCase cases[] = {
        {"vless reality, upper-case host, emoji name",
         "vless://b831381d-6324-4d53-ad4f-8cda48b30811@VL.Example.COM:443?encryption=none&flow=xtls-rprx-vision"
         "&security=reality&sni=www.example.org&fp=chrome&pbk=SbVKOEMjK0sIlbwg4akyBg5mL5KZwwB-ed4eEE7YnRc"
         "&sid=6ba85179e30d4fc2&type=tcp&headerType=none#%F0%9F%87%A9%F0%9F%87%AA%20Germany",
         R"({"id":"x","name":"🇩🇪 Germany","address":"vl.example.com","port":443,)"
         R"("uuid":"b831381d-6324-4d53-ad4f-8cda48b30811","flow":"xtls-rprx-vision","encryption":"none",)"
         R"("network":"tcp","security":"reality","sni":"www.example.org",)"
         R"("publicKey":"SbVKOEMjK0sIlbwg4akyBg5mL5KZwwB-ed4eEE7YnRc","shortId":"6ba85179e30d4fc2",)"
         R"("fingerprint":"chrome","path":"","host":"","serviceName":"","runtimeType":"vless"})"},
        {"vless ws over IPv6, path encoded twice, no name",
         "vless://u1@[2001:DB8::1]:8443?type=ws&path=%252Fws%253Fed%253D2048&host=cdn.example.com&security=tls",
         R"({"id":"x","name":"2001:db8::1:8443","address":"2001:db8::1","port":8443,"uuid":"u1","flow":"",)"
         R"("encryption":"none","network":"ws","security":"tls","sni":null,"publicKey":null,"shortId":null,)"
         R"("fingerprint":null,"path":"/ws?ed=2048","host":"cdn.example.com","serviceName":"","runtimeType":"vless"})"},
        {"vless grpc, bare minimum, form-encoded blank",
         "vless://u2@grpc.example.com:443?type=grpc&serviceName=my+svc&sni=",
         R"({"id":"x","name":"grpc.example.com:443","address":"grpc.example.com","port":443,"uuid":"u2","flow":"",)"
         R"("encryption":"none","network":"grpc","security":"none","sni":"","publicKey":null,"shortId":null,)"
         R"("fingerprint":null,"path":"","host":"","serviceName":"my svc","runtimeType":"vless"})"},
        {"vless with a path before the query and a raw blank in the name",
         "vless://u3@h.example.com:443/?type=ws&path=/x&security=tls&fp=#My server",
         R"({"id":"x","name":"My server","address":"h.example.com","port":443,"uuid":"u3","flow":"",)"
         R"("encryption":"none","network":"ws","security":"tls","sni":null,"publicKey":null,"shortId":null,)"
         R"("fingerprint":"","path":"/x","host":"","serviceName":"","runtimeType":"vless"})"},
        {"trojan, encoded password, sni from peer",
         "trojan://p%40ss%3Aw0rd@tr.example.com:443?peer=sni.example.com&type=ws&path=%2Ftr&fp=safari#My%20Trojan",
         R"({"id":"x","name":"My Trojan","address":"tr.example.com","port":443,"password":"p@ss:w0rd",)"
         R"("network":"ws","security":"tls","sni":"sni.example.com","fingerprint":"safari","path":"/tr","host":"",)"
         R"("serviceName":"","runtimeType":"trojan"})"},
        {"trojan to an internationalised host written in its ASCII form", "trojan://pw@XN--E1AFMKFD.xn--p1ai:443",
         R"({"id":"x","name":"xn--e1afmkfd.xn--p1ai:443","address":"xn--e1afmkfd.xn--p1ai","port":443,)"
         R"("password":"pw","network":"tcp","security":"tls","sni":null,"fingerprint":null,"path":"","host":"",)"
         R"("serviceName":"","runtimeType":"trojan"})"},
        {"trojan to an internationalised host written in Cyrillic", "trojan://pw@Пример.РФ:443#Сервер",
         R"({"id":"x","name":"Сервер","address":"пример.рф","port":443,)"
         R"("password":"pw","network":"tcp","security":"tls","sni":null,"fingerprint":null,"path":"","host":"",)"
         R"("serviceName":"","runtimeType":"trojan"})"},
        {"trojan without parameters", "trojan://pw@198.51.100.7:8443",
         R"({"id":"x","name":"198.51.100.7:8443","address":"198.51.100.7","port":8443,"password":"pw",)"
         R"("network":"tcp","security":"tls","sni":null,"fingerprint":null,"path":"","host":"","serviceName":"",)"
         R"("runtimeType":"trojan"})"},
        {"hy2 short scheme, every option",
         "hy2://s%2Bcret@HY.example.com:443?sni=real.example.com&insecure=1&obfs=salamander"
         "&obfs-password=ob%20pw&upmbps=50&down=200#HY",
         R"({"id":"x","name":"HY","address":"hy.example.com","port":443,"password":"s+cret","sni":"real.example.com",)"
         R"("insecure":true,"obfs":"salamander","obfsPassword":"ob pw","upMbps":50,"downMbps":200,)"
         R"("runtimeType":"hysteria2"})"},
        {"hysteria2 with an empty password and odd numbers",
         "hysteria2://@hy.example.com:8443?insecure=true&peer=p.example.com&obfsPassword=x&up=fast&downmbps=100",
         R"({"id":"x","name":"hy.example.com:8443","address":"hy.example.com","port":8443,"password":"",)"
         R"("sni":"p.example.com","insecure":true,"obfs":"","obfsPassword":"x","upMbps":null,"downMbps":100,)"
         R"("runtimeType":"hysteria2"})"},
        {"tuic with password holding a colon",
         "tuic://c3a8b7e0-1111-4222-8333-444455556666:p%3Ass@tuic.example.com:443?congestion_control=cubic"
         "&alpn=h3,spdy/3.1&allow_insecure=1&sni=t.example.com#T",
         R"({"id":"x","name":"T","address":"tuic.example.com","port":443,"uuid":"c3a8b7e0-1111-4222-8333-444455556666",)"
         R"("password":"p:ss","sni":"t.example.com","congestionControl":"cubic","insecure":true,"alpn":"h3,spdy/3.1",)"
         R"("runtimeType":"tuic"})"},
        {"tuic without a password", "tuic://uuidonly@tuic.example.com:443?congestion=new_reno&insecure=0",
         R"({"id":"x","name":"tuic.example.com:443","address":"tuic.example.com","port":443,"uuid":"uuidonly",)"
         R"("password":"","sni":null,"congestionControl":"new_reno","insecure":false,"alpn":"h3","runtimeType":"tuic"})"},
        {"vmess, padded standard base64", "vmess://" + b64(kVmessFull),
         R"({"id":"x","name":"VM Москва","address":"VM.example.com","port":443,)"
         R"("uuid":"8a1c7f3e-0000-4000-8000-000000000001","alterId":0,"cipher":"auto","network":"ws","tls":"tls",)"
         R"("sni":"s.example.com","path":"/vm","host":"h.example.com","serviceName":"/vm","runtimeType":"vmess"})"},
        {"vmess, URL-safe unpadded base64, numbers as numbers", "vmess://" + b64(kVmessBare, true),
         R"({"id":"x","name":"203.0.113.9:8080","address":"203.0.113.9","port":8080,"uuid":"u-2","alterId":2,)"
         R"("cipher":"auto","network":"grpc","tls":"","sni":null,"path":"grpc-svc","host":"",)"
         R"("serviceName":"grpc-svc","runtimeType":"vmess"})"},
        {"ss SIP002, URL-safe unpadded user part, plugin query",
         "ss://" + b64("chacha20-ietf-poly1305:p@ss", true) + "@ss.example.com:8388?plugin=x#SS%20one",
         R"({"id":"x","name":"SS one","address":"ss.example.com","port":8388,"method":"chacha20-ietf-poly1305",)"
         R"("password":"p@ss","runtimeType":"shadowsocks"})"},
        {"ss SIP002, password holding @", "ss://" + b64("aes-256-gcm:p@ss@word") + "@10.1.2.3:443",
         R"({"id":"x","name":"10.1.2.3:443","address":"10.1.2.3","port":443,"method":"aes-256-gcm",)"
         R"("password":"p@ss@word","runtimeType":"shadowsocks"})"},
        {"ss plain user part, bracketed IPv6", "ss://aes-256-gcm:pa:ss@[2001:db8::2]:8388#v6",
         R"({"id":"x","name":"v6","address":"2001:db8::2","port":8388,"method":"aes-256-gcm","password":"pa:ss",)"
         R"("runtimeType":"shadowsocks"})"},
        {"ss whole-base64 form", "ss://" + b64("aes-128-gcm:test@192.168.100.1:8888") + "#Legacy%20%D0%BF",
         R"({"id":"x","name":"Legacy п","address":"192.168.100.1","port":8888,"method":"aes-128-gcm",)"
         R"("password":"test","runtimeType":"shadowsocks"})"},
        {"WireGuard file, CRLF, comments, trailing = kept", QString::fromLatin1(kWgConf),
         R"({"id":"x","name":"vpn.example.net","address":"vpn.example.net","port":51820,)"
         R"("privateKey":"yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=",)"
         R"("peerPublicKey":"xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=","preSharedKey":null,)"
         R"("localAddresses":["10.66.0.2/32","fd00:66::2/128"],"allowedIps":["0.0.0.0/0"],)"
         R"("dns":["1.1.1.1","8.8.8.8"],"mtu":1380,"persistentKeepalive":21,"runtimeType":"wireGuard"})"},
        {"WireGuard minimal, unbracketed IPv6 endpoint, lone comma",
         "[Interface]\nPrivateKey=a=\n[Peer]\nPublicKey=b=\nEndpoint=2001:db8::1:51820\nAllowedIPs=,\n"
         "PresharedKey= c= \nMTU=abc",
         R"({"id":"x","name":"2001:db8::1","address":"2001:db8::1","port":51820,"privateKey":"a=",)"
         R"("peerPublicKey":"b=","preSharedKey":"c=","localAddresses":["10.0.0.2/32"],"allowedIps":[],"dns":[],)"
         R"("mtu":null,"persistentKeepalive":null,"runtimeType":"wireGuard"})"},
        {"WireGuard bracketed endpoint keeps brackets",
         "[interface]\nprivatekey = k\n[peer]\npublickey = p\nendpoint = [2001:db8::5]:443\n",
         R"({"id":"x","name":"[2001:db8::5]","address":"[2001:db8::5]","port":443,"privateKey":"k",)"
         R"("peerPublicKey":"p","preSharedKey":null,"localAddresses":["10.0.0.2/32"],)"
         R"("allowedIps":["0.0.0.0/0","::/0"],"dns":[],"mtu":null,"persistentKeepalive":null,"runtimeType":"wireGuard"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            const auto server = parseServerConfig(c.link);
            EXPECT_TRUE(!QUuid::fromString(serverId(server)).isNull());
            EXPECT_EQ(storedWithoutId(server), json::parse(c.expected).dump());
        } catch (const FormatError& e) {
            ADD_FAILURE() << "unexpected error: " << e.what();
        }
    }
}

// --- the dispatcher ---------------------------------------------------------

TEST(ParseServerConfig, TrimsNamesAndDispatches)
{
    const QString link = QStringLiteral("vless://u@h.example.com:443#n");
    const auto padded = parseServerConfig(QStringLiteral("  \n") + link + QStringLiteral("\t "));
    const auto plain = parseServerConfig(link);
    EXPECT_NE(serverId(padded), serverId(plain)); // a fresh id every time
    EXPECT_EQ(storedWithoutId(padded), storedWithoutId(plain));

    EXPECT_EQ(serverName(parseServerConfig(link, QStringLiteral("Mine"))), "Mine");
    EXPECT_EQ(serverName(parseServerConfig(link, QString())), "");
    EXPECT_EQ(serverName(parseServerConfig(QString::fromLatin1(kWgConf), QStringLiteral("Home"))), "Home");

    const auto shortForm = parseServerConfig(QStringLiteral("hy2://pw@h.example.com:443?sni=s#x"));
    const auto longForm = parseServerConfig(QStringLiteral("hysteria2://pw@h.example.com:443?sni=s#x"));
    EXPECT_EQ(storedWithoutId(shortForm), storedWithoutId(longForm));
}

TEST(ParseServerConfig, OnlyTheFirstPeerSectionIsRead)
{
    const QString twoPeers = QStringLiteral("[Interface]\nPrivateKey = k\n"
                                            "[Peer]\nPublicKey = first\nEndpoint = a.example.com:1\n"
                                            "[Peer]\nPublicKey = second\nEndpoint = b.example.com:2\n"
                                            "PresharedKey = psk2\nAllowedIPs = 10.0.0.0/8\n");
    const auto server = std::get<WireGuardServer>(parseServerConfig(twoPeers));
    EXPECT_EQ(server.peerPublicKey, "first");
    EXPECT_EQ(server.address, "a.example.com");
    EXPECT_EQ(server.port, 1);
    EXPECT_EQ(server.preSharedKey, std::nullopt);
    EXPECT_EQ(server.allowedIps, (QStringList{"0.0.0.0/0", "::/0"}));

    // The first peer lacks its endpoint: another peer's endpoint never fills it.
    const QString splitPeer = QStringLiteral("[Interface]\nPrivateKey = k\n[Peer]\nPublicKey = first\n"
                                             "[Peer]\nPublicKey = second\nEndpoint = b.example.com:2\n");
    EXPECT_EQ(parseError(splitPeer), "В .conf отсутствует PrivateKey / PublicKey / Endpoint");
}

// --- failures ---------------------------------------------------------------

TEST(ParseServerConfig, UnreadableInputGivesItsMessage)
{
    const QString missingWg = QStringLiteral("В .conf отсутствует PrivateKey / PublicKey / Endpoint");
    const struct {
        QString text;
        QString message;
    } cases[] = {
        {"vless://@h.example.com:443", "Не указан uuid, host или port"},
        {"vless://u@h.example.com", "Не указан uuid, host или port"},
        {"vless://u@:443", "Не указан uuid, host или port"},
        {"trojan://@h.example.com:443", "trojan://: не указан password/host/port"},
        {"trojan://pw@h.example.com#x", "trojan://: не указан password/host/port"},
        {"hysteria2://pw@:443", "hysteria2://: не указан host/port"},
        {"hy2://pw@h.example.com", "hysteria2://: не указан host/port"},
        {"tuic://h.example.com:443", "tuic://: не указан uuid:password/host/port"},
        {"tuic://u:p@h.example.com", "tuic://: не указан uuid:password/host/port"},
        {"vmess://" + b64(R"({"add":"","port":"443"})"), "vmess://: не разобраны add/port"},
        {"vmess://" + b64(R"({"add":"h","port":"abc"})"), "vmess://: не разобраны add/port"},
        {"vmess://" + b64(R"({"add":"h"})"), "vmess://: не разобраны add/port"},
        {"ss://" + b64("aes-256-gcm:pass") + "@h.example.com", "ss://: не разобраны host/port"},
        {"ss://m:p@:8388", "ss://: не разобраны host/port"},
        {"ss://m:p@h.example.com:0", "ss://: не разобраны host/port"},
        {"VLESS://u@h.example.com:443", missingWg},
        {"hello", missingWg},
        {"", missingWg},
        {"[Interface]\nPrivateKey=k\n[Peer]\nPublicKey=p\n", missingWg},
        {"PrivateKey=k\n[Peer]\nPublicKey=p\nEndpoint=h:1\n", missingWg},
        {"[Interface]\nPrivateKey=k\n[Peer]\nPublicKey=p\nEndpoint=h.example.com\n", "Endpoint должен быть host:port"},
        {"[Interface]\nPrivateKey=k\n[Peer]\nPublicKey=p\nEndpoint=h.example.com:port\n",
         "Порт в Endpoint не является числом"},
        {"[Interface]\nPrivateKey=k\n[Peer]\nPublicKey=p\nEndpoint=h.example.com:\n",
         "Порт в Endpoint не является числом"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseError(c.text), c.message) << c.text.toStdString();
}

TEST(ParseServerConfig, MalformedLinksFailCleanly)
{
    const QString cases[] = {
        "vmess://!!!not-base64",
        "vmess://" + b64("[1,2]"),
        "vmess://" + b64("{\"add\":"),
        "vmess://" + b64(QByteArray("{\"add\":\"\xff\"}")),
        "vmess://QUJD=", // padding in the middle after completion
        "ss://bm9hdA",   // decodes to text without "@"
        "ss://" + b64("abc") + "@h.example.com:1",
        "ss://m:p@h.example.com:12ab",
        "ss://m:p@h.example.com:8388/?plugin=x",
        "ss://m:p@h.example.com:99999999999",
        "vless://u@h.example.com:99999",
        "trojan://pw@h.example.com:-1",
    };
    for (const auto& text : cases) {
        EXPECT_THROW(parseServerConfig(text), FormatError) << text.toStdString();
    }
}

// --- numbers and addresses the engine would refuse ---------------------------

namespace {

QString wgWith(const QString& interfaceLines, const QString& peerLines)
{
    return QStringLiteral("[Interface]\nPrivateKey = k\n") + interfaceLines +
           QStringLiteral("\n[Peer]\nPublicKey = p\n") + peerLines;
}

} // namespace

TEST(ParseServerConfig, WireGuardAddressesGetTheirPrefixLength)
{
    const struct {
        const char* address;
        QStringList local;
    } cases[] = {
        {"10.8.0.2", {"10.8.0.2/32"}},
        {"fd00::2", {"fd00::2/128"}},
        {"10.8.0.2, fd00:8::2/64", {"10.8.0.2/32", "fd00:8::2/64"}},
        {"10.8.0.2/24", {"10.8.0.2/24"}},
        {"::ffff:10.8.0.2", {"::ffff:10.8.0.2/128"}},
    };
    for (const auto& c : cases) {
        const auto text = wgWith(QStringLiteral("Address = ") + c.address, "Endpoint = h.example.com:51820");
        const auto server = std::get<WireGuardServer>(parseServerConfig(text));
        EXPECT_EQ(server.localAddresses.join(' ').toStdString(), c.local.join(' ').toStdString());
    }
    const auto allowed = std::get<WireGuardServer>(
        parseServerConfig(wgWith({}, "AllowedIPs = 192.168.7.1, 10.0.0.0/8, 2001:db8::1\nEndpoint = h:1")));
    EXPECT_EQ(allowed.allowedIps.join(' ').toStdString(), "192.168.7.1/32 10.0.0.0/8 2001:db8::1/128");
}

TEST(ParseServerConfig, OutOfRangeNumbersAreImportErrors)
{
    const QString wgPort = QStringLiteral("Порт в Endpoint вне диапазона 1–65535");
    const struct {
        QString text;
        QString message;
    } cases[] = {
        // Line numbers count every line, blank and comment lines included.
        {wgWith("Address = 10.8.0.256", "Endpoint = h:1"), "Строка 3: адрес «10.8.0.256» в Address не разобран"},
        {wgWith("Address = 10.8.0.2/33", "Endpoint = h:1"), "Строка 3: адрес «10.8.0.2/33» в Address не разобран"},
        {wgWith("Address = 10.8.0.2/24, fd00::2/129", "Endpoint = h:1"),
         "Строка 3: адрес «fd00::2/129» в Address не разобран"},
        {wgWith("Address = vpn.example.com", "Endpoint = h:1"),
         "Строка 3: адрес «vpn.example.com» в Address не разобран"},
        {wgWith({}, "Endpoint = h:1\n# note\nAllowedIPs = 0.0.0.0/0, 10.0.0.0/ 8"),
         "Строка 8: адрес «10.0.0.0/ 8» в AllowedIPs не разобран"},
        {wgWith({}, "Endpoint = h:99999"), wgPort},
        {wgWith({}, "Endpoint = h:0"), wgPort},
        {wgWith({}, "Endpoint = h:-1"), wgPort},
        {wgWith("MTU = -1", "Endpoint = h:1"), "MTU вне диапазона 0–65535"},
        {wgWith("MTU = 70000", "Endpoint = h:1"), "MTU вне диапазона 0–65535"},
        {wgWith("MTU = 99999999999", "Endpoint = h:1"), "MTU вне диапазона 0–65535"},
        {wgWith({}, "Endpoint = h:1\nPersistentKeepalive = -25"), "PersistentKeepalive вне диапазона 0–65535"},
        {wgWith({}, "Endpoint = h:1\nPersistentKeepalive = 65536"), "PersistentKeepalive вне диапазона 0–65535"},
        {"ss://m:p@h.example.com:99999", "ss://: порт вне диапазона 1–65535"},
        {"ss://" + b64("m:p@h.example.com:65536"), "ss://: порт вне диапазона 1–65535"},
        {"vmess://" + b64(R"({"add":"h","port":99999})"), "vmess://: порт вне диапазона 1–65535"},
        {"vmess://" + b64(R"({"add":"h","port":"-443"})"), "vmess://: порт вне диапазона 1–65535"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseError(c.text).toStdString(), c.message.toStdString());

    // The edges themselves are fine; "off" and other words still read as no value.
    const auto edges = std::get<WireGuardServer>(
        parseServerConfig(wgWith("MTU = 65535", "Endpoint = h:65535\nPersistentKeepalive = off")));
    EXPECT_EQ(edges.port, 65535);
    EXPECT_EQ(edges.mtu, 65535);
    EXPECT_EQ(edges.persistentKeepalive, std::nullopt);
    EXPECT_EQ(std::get<WireGuardServer>(parseServerConfig(wgWith("MTU = 0", "Endpoint = h:1\nPersistentKeepalive = 0")))
                  .persistentKeepalive,
              0);
    EXPECT_EQ(serverPort(parseServerConfig("ss://m:p@h.example.com:65535")), 65535);
    EXPECT_EQ(serverPort(parseServerConfig("vmess://" + b64(R"({"add":"h","port":1})"))), 1);
}

TEST(ParseServerConfig, VlessUserPartIsTakenAsItStands)
{
    const struct {
        const char* link;
        const char* uuid;
    } cases[] = {
        {"vless://b831381d%2D6324-4d53-ad4f-8cda48b30811@h.example.com:443", "b831381d%2D6324-4d53-ad4f-8cda48b30811"},
        {"vless://a%2db@h.example.com:443", "a%2db"},
        {"vless://u%40x:y@h.example.com:443/p@th?q=@#f@", "u%40x:y"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::get<VlessServer>(parseServerConfig(c.link)).uuid.toStdString(), c.uuid);
    // The kinds that decode their user part still see it decoded once.
    EXPECT_EQ(std::get<TrojanServer>(parseServerConfig("trojan://p%2Dw%25@h.example.com:443")).password.toStdString(),
              "p-w%");
}

// --- failure kinds ------------------------------------------------------------------

// A failed import says which failure it was, so a screen can word it
// itself; its message is that failure's row of the table, details in place.
TEST(ServerConfigParserFailures, NameTheirKindAndReadAsTheirRow)
{
    using F = ServerImportFailure;
    const struct {
        QString text;
        ServerImportFailure failure;
    } cases[] = {
        {"vless://@h.example.com:443", F::vlessIncomplete},
        {"trojan://@h.example.com:443", F::trojanIncomplete},
        {"ss://m:p@h.example.com:99999", F::shadowsocksPortOutOfRange},
        {"vmess://" + b64(R"({"add":"h"})"), F::vmessNoAddress},
        {"hello", F::wireGuardKeysMissing},
        {wgWith("MTU = 70000", "Endpoint = h:1"), F::wireGuardMtuOutOfRange},
        {wgWith("Address = 10.8.0.256", "Endpoint = h:1"), F::wireGuardAddress},
    };
    for (const auto& c : cases) {
        try {
            parseServerConfig(c.text);
            ADD_FAILURE() << "parsed: " << c.text.toStdString();
        } catch (const ServerImportError& error) {
            EXPECT_EQ(error.failure(), c.failure) << c.text.toStdString();
            if (c.failure != F::wireGuardAddress)
                EXPECT_EQ(error.message(), serverImportFailureTexts().text(c.failure)) << c.text.toStdString();
        }
    }
}

TEST(ServerConfigParserFailures, EveryKindHasItsOwnText)
{
    QStringList texts;
    for (const auto& row : serverImportFailureTexts().rows()) {
        EXPECT_FALSE(QString::fromUtf8(row.text).isEmpty());
        EXPECT_FALSE(texts.contains(QString::fromUtf8(row.text))) << row.text;
        texts.append(QString::fromUtf8(row.text));
    }
    EXPECT_EQ(texts.size(), int(ServerImportFailure::wireGuardKeepaliveOutOfRange) + 1) << "one row per kind";
}
