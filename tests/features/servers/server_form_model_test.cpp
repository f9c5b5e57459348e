// The server form's values and its save: defaults per kind, the port and
// list rules, switching protocols, and edits that keep every value the form
// does not show.
#include "core/vpn/server_config_parser.h"
#include "features/servers/server_form_model.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

namespace orbvane {
namespace {

const AppLocalizations kEn = lookupAppLocalizations(LocaleTag::parse(u"en"));

// A stored server whose address, DNS and allowed IPs differ from what a new form produces, and
// whose MTU and keepalive are set. Whole-object comparisons in the edit tests therefore notice a
// value that was lost or reset to a default.
WireGuardServer wireGuard()
{
    WireGuardServer server;
    server.id = QStringLiteral("wg-1");
    server.name = QStringLiteral("Home WG");
    server.address = QStringLiteral("wg.example.com");
    server.port = 51820;
    server.privateKey = QStringLiteral("priv");
    server.peerPublicKey = QStringLiteral("peer");
    server.preSharedKey = QStringLiteral("psk");
    server.localAddresses = {QStringLiteral("10.8.0.2/32"), QStringLiteral("fd00::2/128")};
    server.allowedIps = {QStringLiteral("10.0.0.0/8")};
    server.dns = {QStringLiteral("9.9.9.9"), QStringLiteral("1.0.0.1")};
    server.mtu = 1380;
    server.persistentKeepalive = 25;
    return server;
}

// Flow, encryption and security differ from what a new VLESS server gets (xtls-rprx-vision, none
// and reality), so an edit that falls back to those defaults shows up as a difference.
VlessServer vlessWs()
{
    VlessServer server;
    server.id = QStringLiteral("vl-1");
    server.name = QStringLiteral("Edge");
    server.address = QStringLiteral("edge.example.com");
    server.port = 443;
    server.uuid = QStringLiteral("b831381d-6324-4d53-ad4f-8cda48b30811");
    server.flow = QString();
    server.encryption = QStringLiteral("aes-128-gcm");
    server.network = QStringLiteral("ws");
    server.security = QStringLiteral("tls");
    server.sni = QStringLiteral("cdn.example.com");
    server.fingerprint = QStringLiteral("chrome");
    server.path = QStringLiteral("/ws");
    server.host = QStringLiteral("cdn.example.com");
    server.serviceName = QStringLiteral("svc");
    return server;
}

// For forms that are expected to save: it reports the snack text if there is one, then unwraps the
// server. EXPECT does not stop the function, so a build without a server makes value() throw,
// which GoogleTest reports as a failure of that test.
Server built(const ServerFormModel& form)
{
    const ServerFormModel::Build build = form.build();
    EXPECT_TRUE(build.snack.isEmpty()) << build.snack.toStdString();
    return build.server.value();
}

// --- initial values -----------------------------------------------------------

TEST(ServerFormDefaults, NewServerStartsAsWireGuardWithTheFormDefaults)
{
    // No stored server means a new one. Its values must equal a default-constructed
    // ServerFormValues, so the form adds nothing of its own to the defaults held there.
    ServerFormModel form(kEn, std::nullopt);
    EXPECT_EQ(form.values(), ServerFormValues());
    EXPECT_EQ(form.values().wgAddress, "10.0.0.2/32");
    EXPECT_EQ(form.values().wgDns, "1.1.1.1");
    EXPECT_EQ(form.values().vFlow, "xtls-rprx-vision");
    EXPECT_EQ(form.values().vSecurity, "reality");
    EXPECT_TRUE(form.state().protoEnabled);
    EXPECT_TRUE(form.state().wireGuardFields);
    EXPECT_EQ(form.state().hostLabel, kEn.serversFieldEndpointHost());
}

TEST(ServerFormDefaults, FilledFromEachKind)
{
    ServerFormModel wg(kEn, Server(wireGuard()));
    EXPECT_EQ(wg.values().proto, "wireguard");
    EXPECT_EQ(wg.values().port, "51820");
    // Lists are joined with a comma and a space, a form that csv() can split again, so an
    // untouched field saves back to the same list.
    EXPECT_EQ(wg.values().wgAddress, "10.8.0.2/32, fd00::2/128");
    EXPECT_EQ(wg.values().wgDns, "9.9.9.9, 1.0.0.1");
    EXPECT_EQ(wg.values().wgPsk, "psk");
    // VLESS values stay at their defaults for a WireGuard server.
    EXPECT_EQ(wg.values().vFlow, "xtls-rprx-vision");
    // The protocol can be chosen only for a new server; here the choice is disabled because the
    // stored server already has its kind.
    EXPECT_FALSE(wg.state().protoEnabled);

    ServerFormModel vless(kEn, Server(vlessWs()));
    EXPECT_EQ(vless.values().proto, "vless");
    // A stored empty flow stays empty.
    EXPECT_EQ(vless.values().vFlow, "");
    EXPECT_EQ(vless.values().vNetwork, "ws");
    EXPECT_EQ(vless.values().vSecurity, "tls");
    EXPECT_EQ(vless.values().wgDns, "1.1.1.1");
    EXPECT_EQ(vless.state().hostLabel, kEn.serversFieldAddress());

    // A kind without fields of its own in the form still fills name, host and port, while the
    // protocol choice and both protocol field groups stay hidden.
    const Server trojan = parseServerConfig(QStringLiteral("trojan://secret@tr.example.com:8443?sni=a.b#Tro"));
    ServerFormModel other(kEn, trojan);
    EXPECT_EQ(other.values().name, "Tro");
    EXPECT_EQ(other.values().host, "tr.example.com");
    EXPECT_EQ(other.values().port, "8443");
    EXPECT_FALSE(other.state().protoShown);
    EXPECT_FALSE(other.state().wireGuardFields);
    EXPECT_FALSE(other.state().vlessFields);
}

// --- save rules -----------------------------------------------------------------

TEST(ServerFormSave, CsvSplitsTrimsAndFallsBack)
{
    const QStringList fallback{QStringLiteral("10.0.0.2/32")};
    struct Case {
        const char* text;
        QStringList expected;
    } cases[] = {
        {",, ,", fallback},
        {"", fallback},
        {"1.1.1.1, ,8.8.8.8", {"1.1.1.1", "8.8.8.8"}},
        {" 10.1.0.2/32 ", {"10.1.0.2/32"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ServerFormModel::csv(QString::fromUtf8(c.text), fallback), c.expected) << c.text;
    // With an empty fallback, an empty text gives an empty list, so a caller can let a cleared
    // field mean "none".
    EXPECT_EQ(ServerFormModel::csv(QString(), {}), QStringList());
}

TEST(ServerFormSave, PortMustBeANumberFrom1To65535)
{
    // Spaces around the number are accepted, but the rest must be a number in full: " 443 " gives
    // 443 and "443a" gives nothing. Both ends of the range, 1 and 65535, are valid, while 0 and
    // 70000 lie just outside or beyond it.
    struct Case {
        const char* port;
        std::optional<int> expected;
    } cases[] = {
        {" 443 ", 443}, {"443a", std::nullopt}, {"0", std::nullopt},  {"70000", std::nullopt}, {"65535", 65535},
        {"1", 1},       {"", std::nullopt},     {"-5", std::nullopt},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh form with name and host filled in, so the port alone decides
        // whether the build succeeds.
        ServerFormModel form(kEn, std::nullopt);
        form.set(&ServerFormValues::name, QStringLiteral("n"));
        form.set(&ServerFormValues::host, QStringLiteral("h"));
        form.set(&ServerFormValues::port, QString::fromUtf8(c.port));
        const ServerFormModel::Build build = form.build();
        if (c.expected) {
            // An ASSERT rather than an EXPECT, because the next line dereferences the optional.
            ASSERT_TRUE(build.server) << c.port;
            EXPECT_EQ(serverPort(*build.server), *c.expected);
        } else {
            EXPECT_FALSE(build.server) << c.port;
            EXPECT_EQ(build.snack, "Fill in name, address and port") << c.port;
        }
    }
}

TEST(ServerFormSave, NameAndHostAreRequiredButStoredUntrimmed)
{
    ServerFormModel form(kEn, std::nullopt);
    form.set(&ServerFormValues::port, QStringLiteral("1"));
    form.set(&ServerFormValues::host, QStringLiteral("h"));
    // Host and port are set but the name is still empty, and that alone is enough to refuse the
    // save.
    EXPECT_FALSE(form.build().server);
    // The check is for emptiness without trimming: three spaces pass as a name, and both texts are
    // stored exactly as typed. The port differs, since its spaces are ignored.
    form.set(&ServerFormValues::name, QStringLiteral("   "));
    form.set(&ServerFormValues::host, QStringLiteral(" h "));
    const Server server = built(form);
    EXPECT_EQ(serverName(server), "   ");
    EXPECT_EQ(serverAddress(server), " h ");
}

TEST(ServerFormSave, NewWireGuardServer)
{
    ServerFormModel form(kEn, std::nullopt);
    // Starting from a copy of the form's values keeps the defaults, including the WireGuard
    // protocol, for everything not assigned below; setValues() then replaces the whole set at
    // once.
    ServerFormValues values = form.values();
    values.name = QStringLiteral("n");
    values.host = QStringLiteral("h");
    values.port = QStringLiteral(" 51820 ");
    values.wgPrivate = QStringLiteral("k");
    values.wgPeerPub = QStringLiteral("p");
    values.wgAddress = QStringLiteral(",, ,");
    values.wgDns = QString();
    values.wgPsk = QStringLiteral("  ");
    form.setValues(values);
    const auto wg = std::get<WireGuardServer>(built(form));
    EXPECT_EQ(wg.port, 51820);
    EXPECT_EQ(wg.localAddresses, QStringList{"10.0.0.2/32"});
    // Not typed by the test: a new server gets the catch-all networks for IPv4 and IPv6.
    EXPECT_EQ(wg.allowedIps, (QStringList{"0.0.0.0/0", "::/0"}));
    EXPECT_TRUE(wg.dns.isEmpty());
    // The two spaces typed as the pre-shared key count as no key, so the optional must be empty
    // rather than hold blanks.
    EXPECT_FALSE(wg.preSharedKey);
    EXPECT_FALSE(wg.mtu);
    EXPECT_FALSE(wg.persistentKeepalive);
    // A new server gets a generated id; 36 characters is the length of a UUID in text, 32 hex
    // digits and 4 hyphens, without braces.
    EXPECT_EQ(wg.id.size(), 36);
}

TEST(ServerFormSave, SwitchingProtocolsKeepsWhatWasTyped)
{
    ServerFormModel form(kEn, std::nullopt);
    form.set(&ServerFormValues::proto, QStringLiteral("vless"));
    form.set(&ServerFormValues::vUuid, QStringLiteral("typed-uuid"));
    // Leaving VLESS only hides its fields. Values of both protocols live side by side, so the UUID
    // is still there on the way back.
    form.set(&ServerFormValues::proto, QStringLiteral("wireguard"));
    EXPECT_FALSE(form.state().vlessFields);
    form.set(&ServerFormValues::proto, QStringLiteral("vless"));
    EXPECT_EQ(form.values().vUuid, "typed-uuid");
}

TEST(ServerFormSave, NewVlessServerWithTlsKeepsTheRealityValues)
{
    ServerFormModel form(kEn, std::nullopt);
    ServerFormValues values = form.values();
    values.proto = QStringLiteral("vless");
    values.name = QStringLiteral("v");
    values.host = QStringLiteral("vl.example.com");
    values.port = QStringLiteral("443");
    values.vUuid = QStringLiteral("u");
    values.vPbk = QStringLiteral("pbk");
    values.vSid = QStringLiteral("sid");
    // TLS hides the Reality fields, yet the build still writes the public key and short id.
    // Visibility in the state and what gets saved are separate matters.
    values.vSecurity = QStringLiteral("tls");
    form.setValues(values);
    EXPECT_FALSE(form.state().realityFields);
    const auto vless = std::get<VlessServer>(built(form));
    EXPECT_EQ(vless.security, "tls");
    EXPECT_EQ(vless.publicKey, "pbk");
    EXPECT_EQ(vless.shortId, "sid");
    EXPECT_EQ(vless.encryption, "none");
    EXPECT_EQ(vless.flow, "xtls-rprx-vision");
    // Values left unset end up in two ways: fingerprint and SNI are absent, while path, host and
    // service name are empty strings. Equality between servers depends on this difference.
    EXPECT_FALSE(vless.fingerprint);
    EXPECT_FALSE(vless.sni);
    EXPECT_EQ(vless.path, "");
    EXPECT_EQ(vless.host, "");
    EXPECT_EQ(vless.serviceName, "");
}

// --- edits ----------------------------------------------------------------------

TEST(ServerFormEdit, VlessEditKeepsTheValuesTheFormDoesNotShow)
{
    ServerFormModel form(kEn, Server(vlessWs()));
    // An edit keeps the stored server's kind, so setting another protocol must have no effect on
    // what is built.
    form.set(&ServerFormValues::proto, QStringLiteral("wireguard"));
    form.set(&ServerFormValues::name, QStringLiteral("Edge 2"));
    form.set(&ServerFormValues::vSni, QStringLiteral("other.example.com"));
    // The expected server is a fresh copy with just the two edits applied. Comparing whole objects
    // also covers the id, the encryption and the transport values that nobody touched.
    VlessServer expected = vlessWs();
    expected.name = QStringLiteral("Edge 2");
    expected.sni = QStringLiteral("other.example.com");
    EXPECT_EQ(built(form), Server(expected));
}

TEST(ServerFormEdit, WireGuardEditKeepsAllowedIpsMtuAndKeepalive)
{
    // Only DNS is edited. The two local addresses still pass through the joined text and back
    // through the split, and must come out equal to the stored list.
    ServerFormModel form(kEn, Server(wireGuard()));
    form.set(&ServerFormValues::wgDns, QStringLiteral("8.8.8.8"));
    WireGuardServer expected = wireGuard();
    expected.dns = {QStringLiteral("8.8.8.8")};
    EXPECT_EQ(built(form), Server(expected));
}

TEST(ServerFormEdit, OtherKindsChangeOnlyNameAddressAndPort)
{
    const Server trojan = parseServerConfig(
        QStringLiteral("trojan://secret@tr.example.com:8443?sni=a.example.com&type=ws&path=%2Fp&allowInsecure=1#Tro"));
    ServerFormModel form(kEn, trojan);
    // The protocol values of the form do not reach a Trojan server.
    form.set(&ServerFormValues::wgPrivate, QStringLiteral("ignored"));
    form.set(&ServerFormValues::port, QStringLiteral("9443"));
    form.set(&ServerFormValues::name, QStringLiteral("Trojan 2"));
    // Copied from the parsed server so that the SNI, WebSocket path and certificate setting from
    // the link take part in the comparison; losing any of them in the save would fail it.
    TrojanServer expected = std::get<TrojanServer>(trojan);
    expected.port = 9443;
    expected.name = QStringLiteral("Trojan 2");
    EXPECT_EQ(built(form), Server(expected));
}

} // namespace
} // namespace orbvane
