/*
 * Checks the texts built for own servers: the Xray and WireGuard server configurations, the share
 * link and the device configuration. Each builder's output is compared byte for byte with a golden
 * file, and links and device texts are also fed to parseServerConfig to show that the app can read
 * what it writes. The two parameter helpers supply fixed keys and ids, because random ones would
 * change the output on every run; cases then alter copies of them. The remaining tests cover
 * values that must be encoded or refused, the random generators, and reading the home LAN back
 * from a device text.
 */
#include "core/models/vless_server.h"
#include "core/models/wireguard_server.h"
#include "core/selfserver/self_server_config.h"
#include "core/selfserver/self_server_wg_config.h"
#include "core/vpn/server_config_parser.h"
#include "tests/support/sing_box_config_checker.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

// A file that can't be opened is recorded as a failure without stopping the test; the function
// then returns an empty text, so the comparison in the caller fails as well.
QString golden(const QString& name)
{
    QFile file(QString::fromStdString(test::testsDir()) + QStringLiteral("/core/selfserver/golden/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(file.readAll());
}

// Port, LAN access and name are left at the defaults of SelfServerParams, so a change to those
// defaults shows up as a golden mismatch.
SelfServerParams vlessParams()
{
    SelfServerParams params;
    params.uuid = QStringLiteral("2f1d7c1e-3b4a-4c5d-9e8f-0a1b2c3d4e5f");
    params.privateKey = QStringLiteral("sB2rW4I5aE1ib1zX5gKd9fB9tH0eY2yS8iG3aJ7qT1e");
    params.publicKey = QStringLiteral("Zq3wE5rT7yU9iO1pA2sD4fG6hJ8kL0zX1cV3bN5mQ7w");
    params.shortId = QStringLiteral("0123456789abcdef");
    params.lanSubnet = QStringLiteral("192.168.1.0/24");
    return params;
}

const QString kPeerPrivate = QStringLiteral("cGVlcm9uZXByaXZhdGVrZXlwZWVyb25lcHJpdmF0ZWs=");
const QString kPsk = QStringLiteral("cHJlc2hhcmVka2V5cHJlc2hhcmVka2V5cHJlc2hhcmU=");

// The last two devices are incomplete on purpose: one has no keys, the other no address. The
// golden server text thereby also fixes how the builder treats such entries. Only the first device
// has a preshared key, which covers both forms.
SelfServerWgParams wgParams()
{
    SelfServerWgParams params;
    params.privateKey = QStringLiteral("cFn8uI6fWZseXUZ2RACjoep7XNQer1F8TXFaAHWaYRS=");
    params.publicKey = QStringLiteral("c2VydmVycHVibGlja2V5c2VydmVycHVibGljazAwMDA=");
    params.subnet = QStringLiteral("172.20.5.0/24");
    params.lanSubnet = QStringLiteral("192.168.1.0/24");
    params.peers = {
        WgPeer{"Phone", "cGVlcm9uZXB1YmxpY2tleXBlZXJvbmVwdWJsaWNrZXk=", kPeerPrivate, "172.20.5.2", kPsk, false},
        WgPeer{"Laptop", "cGVlcnR3b3B1YmxpY2tleXBlZXJ0d29wdWJsaWNrZXk=", kPeerPrivate, "172.20.5.3", {}, false},
        WgPeer{"No key yet", {}, {}, "172.20.5.4", {}, false},
        WgPeer{"No address", "a2V5", {}, {}, {}, false},
    };
    return params;
}

// --- the Xray server configuration ---------------------------------------------------

TEST(SelfServerXrayConfig, MatchesTheGoldenTextsByteForByte)
{
    // The second case turns LAN access off, moves the port and has no short id, so the parts of
    // the text that depend on these are compared in both states.
    SelfServerParams closed = vlessParams();
    closed.allowLan = false;
    closed.port = 8443;
    closed.shortId.clear();
    const struct {
        SelfServerParams params;
        QString file;
    } cases[] = {{vlessParams(), "xray-lan-open.json"}, {closed, "xray-lan-closed-port-8443.json"}};
    for (const auto& c : cases) {
        const QString config = buildSelfServerXrayConfig(c.params);
        EXPECT_EQ(config, golden(c.file)) << c.file.toStdString();
        // With exceptions turned off, parse() returns a discarded value for bad JSON, so a broken
        // text is reported here as a failed expectation and the loop goes on.
        EXPECT_FALSE(nlohmann::ordered_json::parse(config.toStdString(), nullptr, false).is_discarded());
    }
}

// --- the share link ------------------------------------------------------------------------

TEST(SelfServerVlessLink, MatchesTheGoldenLinksAndReadsBack)
{
    SelfServerParams bare = vlessParams();
    bare.port = 8443;
    bare.shortId.clear();
    bare.lanSubnet.clear();
    bare.name = QStringLiteral("Home box (1)!");
    SelfServerParams odd = vlessParams();
    odd.publicKey = QStringLiteral("Zq3+wE/5r=");
    odd.shortId = QStringLiteral("ab cd");
    odd.lanSubnet.clear();
    odd.name = QStringLiteral("ignored");
    // The three rows cover where the name comes from: no argument and no name set by the test
    // gives the default, an empty argument falls back to params.name, and a filled one wins over
    // params.name, here "ignored".
    const struct {
        SelfServerParams params;
        QString host;
        std::optional<QString> name;
        QString file;
        QString readName;
    } cases[] = {
        {vlessParams(), "2001:db8::5", std::nullopt, "link-ipv6-default-name.txt", "Мой сервер"},
        {bare, "[2001:db8::5]", QString(), "link-bracketed-no-sid.txt", "Home box (1)!"},
        {odd, "203.0.113.7", QStringLiteral("Дача & co#/"), "link-encoded-values.txt", "Дача & co#/"},
    };
    for (const auto& c : cases) {
        const QString link = buildSelfServerVlessLink(c.params, c.host, c.name);
        EXPECT_EQ(link, golden(c.file)) << c.file.toStdString();

        // Reading the link back shows that the encoding can be undone: the key "Zq3+wE/5r=" holds
        // characters with a meaning of their own in a query and must return unchanged.
        const Server read = parseServerConfig(link);
        ASSERT_TRUE(std::holds_alternative<VlessServer>(read)) << link.toStdString();
        const auto& vless = std::get<VlessServer>(read);
        EXPECT_EQ(vless.uuid, c.params.uuid);
        EXPECT_EQ(vless.port, c.params.port);
        EXPECT_EQ(vless.name, c.readName);
        EXPECT_EQ(vless.security, QStringLiteral("reality"));
        EXPECT_EQ(vless.flow, QStringLiteral("xtls-rprx-vision"));
        EXPECT_EQ(vless.publicKey, c.params.publicKey);
        EXPECT_EQ(vless.sni, c.params.decoy);
        // The match is loose on purpose: contains() accepts the IPv6 address with or without
        // brackets, since the rows pass the host in both forms.
        EXPECT_TRUE(vless.address.contains(QStringLiteral("2001:db8::5")) ||
                    vless.address == QStringLiteral("203.0.113.7"));
    }
}

TEST(SelfServerVlessLink, AUuidIsEncodedSoItCannotNameAnotherHost)
{
    SelfServerParams params = vlessParams();
    // Put in raw, this value would end the user part at its own @ and make evil.example the host.
    // Encoded, @ becomes %40, : becomes %3A and / becomes %2F, so the single @ left is the one
    // before the real host.
    params.uuid = QStringLiteral("user@evil.example:443/");
    const QString link = buildSelfServerVlessLink(params, QStringLiteral("203.0.113.7"));
    const Server read = parseServerConfig(link);
    ASSERT_TRUE(std::holds_alternative<VlessServer>(read)) << link.toStdString();
    EXPECT_EQ(std::get<VlessServer>(read).address, QStringLiteral("203.0.113.7"));
    EXPECT_EQ(std::get<VlessServer>(read).port, params.port);
    EXPECT_TRUE(link.startsWith(QStringLiteral("vless://user%40evil.example%3A443%2F@203.0.113.7:443?")))
        << link.toStdString();
}

TEST(SelfServerRandomValues, HaveTheirFormAndDiffer)
{
    const QString shortId = generateShortId();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{16}$")).match(shortId).hasMatch())
        << shortId.toStdString();
    EXPECT_NE(generateShortId(), shortId);
    const QString psk = generateWgPresharedKey();
    // Base64 writes 3 bytes as 4 characters, so 32 bytes take 11 groups, 44 characters with the
    // padding. The decoded size is checked too, as the length alone would also fit 31 or 33 bytes.
    EXPECT_EQ(psk.size(), 44);
    EXPECT_EQ(QByteArray::fromBase64(psk.toLatin1()).size(), 32);
    EXPECT_NE(generateWgPresharedKey(), psk);
}

// --- the WireGuard server -------------------------------------------------------------

TEST(SelfServerWgConfig, MatchesTheGoldenTextsAndTheEngineTakesAServerWithDevices)
{
    // Besides having no devices, this case gives the subnet as a two-part prefix and not in CIDR
    // form, so the golden text covers both ways of writing it.
    SelfServerWgParams empty = wgParams();
    empty.peers.clear();
    empty.subnet = QStringLiteral("10.66");
    empty.mtu = 1380;
    empty.port = 51999;
    const struct {
        SelfServerWgParams params;
        QString file;
    } cases[] = {{wgParams(), "wg-server.json"}, {empty, "wg-server-no-peers.json"}};
    for (const auto& c : cases)
        EXPECT_EQ(buildSelfServerWgConfig(c.params), golden(c.file)) << c.file.toStdString();
    // The golden comparison shows that the text is unchanged, not that it is valid, so the
    // engine's own check runs on the configuration with devices.
    test::expectEngineAccepts(nlohmann::ordered_json::parse(buildSelfServerWgConfig(wgParams()).toStdString()));
}

// --- the device configuration ---------------------------------------------------------

TEST(SelfServerWgPeerConf, MatchesTheGoldenTextsAndReadsBack)
{
    SelfServerWgParams office = wgParams();
    office.name = QStringLiteral("Office");
    office.lanSubnet.clear();
    // A copy, so that turning on the full tunnel leaves office.peers[1] as it was; the third row
    // uses that same device without it.
    WgPeer full = office.peers[1];
    full.fullTunnel = true;
    const struct {
        SelfServerWgParams params;
        WgPeer peer;
        QString host;
        QString file;
    } cases[] = {
        {wgParams(), wgParams().peers[0], "203.0.113.7", "wg-peer-lan.conf"},
        {office, full, "2001:db8::5", "wg-peer-full-ipv6.conf"},
        {office, office.peers[1], "203.0.113.7", "wg-peer-no-lan.conf"},
    };
    for (const auto& c : cases) {
        // The builder returns an optional that is empty on refusal. ASSERT stops here in that
        // case, because the next line dereferences it.
        const auto built = buildWgPeerConf(c.params, c.peer, c.host);
        ASSERT_TRUE(built) << c.file.toStdString();
        const QString& conf = *built;
        EXPECT_EQ(conf, golden(c.file)) << c.file.toStdString();
        const Server read = parseServerConfig(conf);
        ASSERT_TRUE(std::holds_alternative<WireGuardServer>(read)) << c.file.toStdString();
        const auto& wg = std::get<WireGuardServer>(read);
        EXPECT_EQ(wg.privateKey, c.peer.privateKey);
        EXPECT_EQ(wg.peerPublicKey, c.params.publicKey);
        EXPECT_EQ(wg.port, c.params.port);
        // The home LAN travels in a comment line of the text, which WireGuard itself ignores.
        // Without a LAN it must read back as nullopt, not as an empty string.
        EXPECT_EQ(lanSubnetFromWgConf(conf),
                  c.params.lanSubnet.isEmpty() ? std::nullopt : std::optional(c.params.lanSubnet));
    }
}

// The device text is read line by line, and wg-quick runs the command behind a PostUp key. A name,
// LAN or host holding a line break could add such a line, so the builder gives back nothing at all
// and doesn't try to clean the value.
TEST(SelfServerWgPeerConf, AValueThatWouldBreakALineIsRefused)
{
    const QString injected = QStringLiteral("phone\n[Interface]\nPostUp = x");
    const QString host = QStringLiteral("203.0.113.7");
    SelfServerWgParams serverNamed = wgParams();
    serverNamed.name = injected;
    SelfServerWgParams peerNamed = wgParams();
    peerNamed.peers[0].name = injected;
    SelfServerWgParams returnNamed = wgParams();
    returnNamed.peers[0].name = QStringLiteral("phone\r[Interface]");
    SelfServerWgParams separatorNamed = wgParams();
    // U+2028 is not an ASCII line break, but it is refused like one, in step with isOneLineText.
    separatorNamed.peers[0].name = QStringLiteral("phone\u2028PostUp = x");
    SelfServerWgParams oddLan = wgParams();
    oddLan.lanSubnet = QStringLiteral("10.0.0.0/24\nPostUp = x");
    // Each row spoils a single value and leaves the others good, so a refusal can be traced to the
    // field named in `what`.
    const struct {
        SelfServerWgParams params;
        QString host;
        const char* what;
    } cases[] = {
        {serverNamed, host, "server name"},
        {peerNamed, host, "device name"},
        {returnNamed, host, "carriage return"},
        {separatorNamed, host, "line separator"},
        {oddLan, host, "home LAN"},
        {wgParams(), QStringLiteral("fe80::1%\n[Interface]\nPostUp = x"), "host"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(buildWgPeerConf(c.params, c.params.peers[0], c.host), std::nullopt) << c.what;
}

// Runs the real wg-quick over the golden files, which the test above ties to the builder's output.
// On a machine without the tool the test is skipped, not failed.
TEST(SelfServerWgPeerConf, WgQuickStripTakesEveryText)
{
    const QString wgQuick = QStandardPaths::findExecutable(QStringLiteral("wg-quick"));
    if (wgQuick.isEmpty())
        GTEST_SKIP() << "wg-quick (wireguard-tools) is not installed";
    test::TempDir dir;
    for (const QString file : {"wg-peer-lan.conf", "wg-peer-full-ipv6.conf", "wg-peer-no-lan.conf"}) {
        // wg-quick takes the interface name from the file name and limits its form, so each text
        // is written to the same short wg0.conf, truncated first to leave nothing of a longer
        // predecessor.
        const QString path = dir.path() + QStringLiteral("/wg0.conf");
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(golden(file).toUtf8());
        // Closing writes out the buffered text; the child process opens the file by its path and
        // could otherwise find it incomplete.
        out.close();
        QProcess strip;
        strip.start(wgQuick, {QStringLiteral("strip"), path});
        ASSERT_TRUE(strip.waitForFinished(60000));
        EXPECT_EQ(strip.exitCode(), 0) << file.toStdString() << ": " << strip.readAllStandardError().toStdString();
        const QString stripped = QString::fromUtf8(strip.readAllStandardOutput());
        // strip removes the keys that belong to wg-quick, such as MTU, and keeps those that wg
        // understands, such as PersistentKeepalive. Seeing one gone and the other kept shows that
        // both were recognised.
        EXPECT_FALSE(stripped.contains(QStringLiteral("MTU"))) << file.toStdString();
        EXPECT_TRUE(stripped.contains(QStringLiteral("PersistentKeepalive = 25"))) << file.toStdString();
    }
}

TEST(LanSubnetFromWgConf, ReadsOnlyCommentLinesWithAValue)
{
    // An empty "lan=" line doesn't end the search: in the third row the next line supplies the
    // value, with the spaces around it trimmed. The same key outside a comment is not read.
    const struct {
        QString text;
        std::optional<QString> subnet;
    } cases[] = {
        {"# Halvora Connect — a → b\n# lan=10.0.0.0/24\n[Interface]\n", QStringLiteral("10.0.0.0/24")},
        {"# lan=\n[Interface]\n", std::nullopt},
        {"# lan=\n#lan= 192.168.7.0/24 \n", QStringLiteral("192.168.7.0/24")},
        // Only the line of its own counts: a name holding "lan=" is not read.
        {"# lan=\n# note lan= 192.168.7.0/24 \n", std::nullopt},
        {"# Halvora Connect — Office → x lan=10.9.9.0/24\n# lan=192.168.1.0/24\n", QStringLiteral("192.168.1.0/24")},
        {"# Halvora Connect — lan=10.9.9.0/24 → x\n# lan=\n", std::nullopt},
        {"[Interface]\nlan=10.1.0.0/24\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lanSubnetFromWgConf(c.text), c.subnet) << c.text.toStdString();
}

} // namespace
} // namespace orbvane
