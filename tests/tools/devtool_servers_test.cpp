/*
 * Tests server parsing, the stored server list and the building of engine configurations through
 * the tool's standard streams. Successful commands print JSON that is parsed again here, while bad
 * input has to give a nonzero exit code and, where checked, an exact message. The list test runs
 * several processes over one preference file, so its steps depend on each other. The configuration
 * tests pass servers and options as files, and one of them feeds the parser's output to the
 * builder.
 */
#include "tests/support/sing_box_config_checker.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devtool_runner.h"

#include <QFile>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using orbvane::test::runDevtool;
using json = nlohmann::ordered_json;

namespace {

json parseOut(const orbvane::test::DevtoolResult& result)
{
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    return json::parse(result.out.toStdString());
}

// The file is closed on return, so a tool started afterwards reads the full text. A failed
// ASSERT_TRUE leaves only this helper, and the calling test goes on.
void writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

TEST(DevtoolServers, ParseCommandsPrintTheStoredFormOrTheError)
{
    // Outer spaces are ignored and the host is lower-cased, so T.example.com is stored as
    // t.example.com.
    const auto link = parseOut(runDevtool({"parse-link", "  trojan://pw@T.example.com:443#Tr  "}));
    EXPECT_EQ(link["runtimeType"], "trojan");
    EXPECT_EQ(link["address"], "t.example.com");

    // The link command also accepts the text of a whole WireGuard configuration.
    const auto wg =
        parseOut(runDevtool({"parse-link", "[Interface]\nPrivateKey=k\n[Peer]\nPublicKey=p\nEndpoint=h:1"}));
    EXPECT_EQ(wg["runtimeType"], "wireGuard");
    // "-" means standard input. The input has Windows line endings, and the key is split from its
    // value at the first equals sign, so "p=" keeps its own sign and gains no carriage return.
    const auto fromStdin = parseOut(runDevtool({"parse-wg", "-"}, "[Interface]\r\nPrivateKey=k\r\n[Peer]\r\n"
                                                                  "PublicKey=p=\r\nEndpoint=h:2\r\n"));
    EXPECT_EQ(fromStdin["peerPublicKey"], "p=");

    // Each case pairs arguments and input with the exact message. "nothing" is not a known link,
    // so it is read as a WireGuard configuration and gets that parser's error.
    const struct {
        QStringList args;
        QByteArray input;
        const char* err;
    } failures[] = {
        {{"parse-link", "vless://@h:443"}, {}, "Не указан uuid, host или port\n"},
        {{"parse-link", "nothing"}, {}, "В .conf отсутствует PrivateKey / PublicKey / Endpoint\n"},
        {{"parse-wg", "-"},
         "[Interface]\nPrivateKey=k\n[Peer]\nPublicKey=p\nEndpoint=h\n",
         "Endpoint должен быть host:port\n"},
        {{"server-from-json", "-"}, R"({"id":"a","runtimeType":"x"})", "Invalid union type \"x\"!\n"},
    };
    for (const auto& f : failures) {
        const auto result = runDevtool(f.args, f.input);
        EXPECT_NE(result.exitCode, 0) << f.err;
        EXPECT_EQ(result.err, QString::fromUtf8(f.err));
        // A failed command leaves standard output empty, so a caller cannot take part of a result
        // for a whole one.
        EXPECT_TRUE(result.out.isEmpty());
    }

    const QByteArray stored =
        R"({"id":"a","name":"n","address":"h","port":1,"method":"m","password":"p","runtimeType":"shadowsocks"})";
    const auto back = runDevtool({"server-from-json", "-"}, stored);
    // The record comes back byte for byte, with the same key order and just a newline added.
    EXPECT_EQ(back.out.toUtf8(), stored + "\n");
}

TEST(DevtoolServers, BuildConfigTakesServersAndOptions)
{
    orbvane::test::TempDir dir;
    writeFile(dir.filePath("servers.json"),
              R"([{"id":"wg","name":"W","address":"203.0.113.1","port":51820,"privateKey":"k","peerPublicKey":"p",)"
              R"("runtimeType":"wireGuard"},{"id":"ss","name":"S","address":"s.example.com","port":1,"method":"m",)"
              R"("password":"p","runtimeType":"shadowsocks"}])");
    writeFile(dir.filePath("options.json"),
              R"({"selectedServerId":"wg","homeLanCidrs":["192.168.1.0/24"],"homeLanServerId":"wg",)"
              R"("adBlockMode":"geosite","altProbeIds":["ss"]})");
    const auto result =
        runDevtool({"build-config", dir.filePath("servers.json"), "--options", dir.filePath("options.json")});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    // The indentation and the position of "log" are part of the check, which is why it looks at
    // the raw text before parsing.
    EXPECT_TRUE(result.out.startsWith("{\n  \"log\": {\n    \"level\": \"warn\","));
    const auto config = json::parse(result.out.toStdString());
    EXPECT_EQ(config["inbounds"][0]["mtu"], 1420); // the app's MTU for a WireGuard selection
    // The "ss" entry in altProbeIds gets an inbound of its own, numbered from 0.
    EXPECT_EQ(config["inbounds"][2]["tag"], "probe-alt-in-0");
    // A server's outbound tag is "srv-" followed by its id, here "wg".
    EXPECT_EQ(config["route"]["rules"][3]["outbound"], "srv-wg");
    EXPECT_EQ(config["route"]["rule_set"][0]["path"], "__GEOSITE_ADS_SRS__");

    // The key should be selectedServerId. An unknown option is an error, because ignoring it would
    // build a configuration without the chosen server.
    writeFile(dir.filePath("typo.json"), R"({"selectedServer":"wg"})");
    EXPECT_NE(
        runDevtool({"build-config", dir.filePath("servers.json"), "--options", dir.filePath("typo.json")}).exitCode, 0);
}

TEST(DevtoolServers, ListSurvivesAnUnreadableElementAndStillAccepts)
{
    orbvane::test::TempDir dir;
    const auto prefs = dir.filePath("prefs.json");
    // A record of a type this program does not know has to survive each rewrite of the list.
    const std::string future = R"({"id":"fut","runtimeType":"quantum"})";
    const std::string known =
        R"({"id":"a","name":"n","address":"h","port":1,"method":"m","password":"p","runtimeType":"shadowsocks"})";
    json file;
    // The preference holds the list as a JSON text inside a string, so dump() escapes it a second
    // time.
    file["pref.orbvane.servers.v1"] = "[" + future + "," + known + "]";
    writeFile(prefs, QByteArray::fromStdString(file.dump()));

    const auto list = parseOut(runDevtool({"--prefs", prefs, "servers", "list"}));
    // The unknown record is left out of the listing, and the readable one beside it still appears.
    EXPECT_EQ(list.dump(), "[" + known + "]");
    const auto added = parseOut(runDevtool({"--prefs", prefs, "servers", "add", "ss://m:p@b.example.com:2#b"}));
    EXPECT_EQ(runDevtool({"--prefs", prefs, "servers", "remove", "a"}).exitCode, 0);
    const auto after = parseOut(runDevtool({"--prefs", prefs, "servers", "list"}));
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0], added);
    const auto stored = runDevtool({"--prefs", prefs, "prefs", "get", "orbvane.servers.v1"});
    // Adding and removing both rewrote the list, and the unknown record is still first with its
    // text unchanged. The command prints a JSON string, so get() takes off the outer layer before
    // the comparison.
    EXPECT_EQ(json::parse(stored.out.toStdString()).get<std::string>(), "[" + future + "," + added.dump() + "]");

    // The link has no port, so it is refused with the same message that parse-link gives.
    const auto bad = runDevtool({"--prefs", prefs, "servers", "add", "vless://u@h"});
    EXPECT_NE(bad.exitCode, 0);
    EXPECT_EQ(bad.err, "Не указан uuid, host или port\n");
}

TEST(DevtoolServers, ConfigurationsHoldNothingTheEngineRefuses)
{
    orbvane::test::TempDir dir;
    writeFile(dir.filePath("home.conf"),
              "[Interface]\nPrivateKey = k=\nAddress = 10.8.0.2, fd00:8::2\n"
              "[Peer]\nPublicKey = p=\nAllowedIPs = 10.8.0.1\nEndpoint = h.example.com:51820\n");
    const auto wg = parseOut(runDevtool({"parse-wg", dir.filePath("home.conf")}));
    // Addresses without a prefix length get the one for a single host: /32 for IPv4 and /128 for
    // IPv6.
    EXPECT_EQ(wg["localAddresses"].dump(), R"(["10.8.0.2/32","fd00:8::2/128"])");
    EXPECT_EQ(wg["allowedIps"].dump(), R"(["10.8.0.1/32"])");

    const auto bad = runDevtool({"parse-wg", "-"}, "[Interface]\nPrivateKey=k\nAddress=10.8.0.2/33\n"
                                                   "[Peer]\nPublicKey=p\nEndpoint=h:1\n");
    EXPECT_NE(bad.exitCode, 0);
    EXPECT_EQ(bad.err, "Строка 3: адрес «10.8.0.2/33» в Address не разобран\n");

    writeFile(dir.filePath("servers.json"), QByteArray::fromStdString("[" + wg.dump() + "]"));
    // Two force-tunnel entries are unusable: one has a prefix of 33, the other a space inside the
    // prefix. The build still succeeds without them.
    writeFile(dir.filePath("options.json"),
              R"({"forceTunnel":["10.0.0.0/33","10.0.0.0/ 8","10.9.0.0/16","example.com"],)"
              R"("homeLanCidrs":["192.168.1.0/33","192.168.1.0/24"]})");
    const auto result =
        runDevtool({"build-config", dir.filePath("servers.json"), "--options", dir.filePath("options.json")});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const auto config = orbvane::test::expectEngineAccepts(json::parse(result.out.toStdString()));
    EXPECT_EQ(config["endpoints"][0]["address"].dump(), R"(["10.8.0.2/32","fd00:8::2/128"])");
    const auto& rules = config["route"]["rules"];
    // The /33 network is left out, and the valid one beside it is kept.
    EXPECT_EQ(rules[2]["ip_cidr"].dump(), R"(["192.168.1.0/24"])");
    // The list is split by kind: the valid network goes into this rule and the domain into the
    // next.
    EXPECT_EQ(rules[5]["ip_cidr"].dump(), R"(["10.9.0.0/16"])");
    EXPECT_EQ(rules[6]["domain"].dump(), R"(["example.com"])");
    EXPECT_TRUE(result.err.contains("10.0.0.0/33")); // the log line naming what was left out
}
