/*
 * Tests the self-server, network and UPnP commands through their exit codes and printed text. Most
 * tests write input files to a temporary folder, run the tool to its end and compare the output,
 * once with a golden file and once with a configuration built in this process by the core library.
 * The port-mapping test starts the tool by itself, because a fake router in this process has to
 * answer while the tool is running.
 */
#include "core/models/self_server_params.h"
#include "core/selfserver/self_server_config.h"
#include "tests/support/fake_igd.h"
#include "tests/support/qt_printers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"
#include "tests/tools/devtool_runner.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::runDevtool;

// The golden configuration and the link checks depend on these values, for example port 443 and
// the open LAN. Changing one here means changing the expected text as well.
const char* const kParams = R"({"uuid":"2f1d7c1e-3b4a-4c5d-9e8f-0a1b2c3d4e5f",)"
                            R"("privateKey":"sB8pQ4V3mZ1kq7yT0aXr9cN2eF6gH5jK8lM0nO1pQ2s",)"
                            R"("publicKey":"Zq3wE5rT7yU9iO1pA2sD4fG6hJ8kL0zX1cV3bN5mQ7w","shortId":"0123456789abcdef",)"
                            R"("port":443,"decoy":"www.microsoft.com","name":"","allowLan":true,)"
                            R"("lanSubnet":"192.168.1.0/24"})";

class DevtoolSelfServer : public testing::Test {
protected:
    test::DevtoolResult run(QStringList args)
    {
        args = QStringList{"--prefs", dir.filePath("prefs.json"), "--keychain", "memory"} + args;
        return runDevtool(args);
    }
    QJsonObject json(const test::DevtoolResult& result)
    {
        // A failed exit code is recorded without stopping the test; unparsable output becomes an
        // empty object, so later lookups give default values instead of crashing.
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        return QJsonDocument::fromJson(result.out.toUtf8()).object();
    }
    test::TempDir dir;
};

TEST_F(DevtoolSelfServer, TextsPrintExactlyAsHandedOut)
{
    dir.write("p.json", kParams);
    const auto config = run({"selfserver", "xray-config", dir.filePath("p.json")});
    QFile golden(QString::fromStdString(test::testsDir()) + "/core/selfserver/golden/xray-lan-open.json");
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    // Compared byte for byte, so key order, indentation and the final newline count as well.
    EXPECT_EQ(config.out.toUtf8(), golden.readAll());

    const auto link = run({"selfserver", "vless-link", dir.filePath("p.json"), "--host", "2001:db8::5"});
    // An IPv6 host is put in square brackets, since its own colons could not be told from the one
    // before the port.
    EXPECT_TRUE(link.out.contains("@[2001:db8::5]:443?type=tcp&security=reality&encryption=none&"
                                  "flow=xtls-rprx-vision&pbk="))
        << link.out.toStdString();
    // The label is percent-encoded UTF-8, with the space written as %20 rather than a plus sign.
    EXPECT_TRUE(link.out.endsWith("#%D0%9C%D0%BE%D0%B9%20%D1%81%D0%B5%D1%80%D0%B2%D0%B5%D1%80"));

    // The subnet is read from a comment line in the file, here after a first line with non-ASCII
    // characters.
    dir.write("peer.conf", "# Halvora Connect — a → b\n# lan=10.0.0.0/24\n");
    EXPECT_EQ(run({"selfserver", "lan-from-conf", dir.filePath("peer.conf")}).out, QStringLiteral("10.0.0.0/24\n"));
    EXPECT_EQ(run({"selfserver", "short-id"}).out.trimmed().size(), 16);
    // 44 characters is the Base64 length of 32 bytes, the size of a WireGuard key: eleven groups
    // of four, the last one padded.
    EXPECT_EQ(run({"selfserver", "psk"}).out.trimmed().size(), 44);
}

TEST_F(DevtoolSelfServer, HostileTextsAreRefused)
{
    // Copied as it stands, the line breaks in this name would open a new section with a PostUp
    // line, which wg-quick runs as a shell command. The command has to fail and print none of it.
    dir.write("wg.json", R"({"privateKey":"a","publicKey":"b","peers":[{"name":"phone\n[Interface]\nPostUp = x",)"
                         R"("publicKey":"c","privateKey":"d","address":"10.66.0.2"}]})");
    const auto conf =
        run({"selfserver", "wg-peer-conf", dir.filePath("wg.json"), "--peer", "0", "--host", "vpn.example"});
    EXPECT_NE(conf.exitCode, 0);
    EXPECT_FALSE(conf.out.contains("PostUp"));

    // A well-formed description comes first, to show that the command does find services in a file
    // given this way.
    dir.write("desc.xml", "<root><device><serviceList><service><serviceType>urn:a</serviceType>"
                          "<controlURL>/ctl</controlURL></service></serviceList></device></root>");
    EXPECT_EQ(run({"upnp", "description", "--file", dir.filePath("desc.xml")}).out.trimmed(),
              QStringLiteral(R"({"services":[{"serviceType":"urn:a","controlUrl":"/ctl"}]})"));
    // Entity b expands to eight copies of a, so 64 characters; more levels would multiply this
    // each time. The expected answer is an empty object.
    dir.write("bomb.xml", "<!DOCTYPE r [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]><r>&b;</r>");
    EXPECT_EQ(run({"upnp", "description", "--file", dir.filePath("bomb.xml")}).out.trimmed(), QStringLiteral("{}"));
}

TEST_F(DevtoolSelfServer, AddressChecksAnswerPerAddress)
{
    EXPECT_EQ(run({"net", "private-or-cgnat", "100.64.1.1", "172.32.0.1"}).out.trimmed(),
              QStringLiteral(R"({"100.64.1.1":true,"172.32.0.1":false})"));
    dir.write("ifs.json", R"([{"name":"utun3","addresses":["10.8.0.2"]},{"name":"en0","addresses":["192.168.1.57"]}])");
    EXPECT_EQ(run({"net", "home-lan", "--interfaces", dir.filePath("ifs.json")}).out.trimmed(),
              QStringLiteral(R"({"subnet":"192.168.1.0/24"})"));
}

TEST_F(DevtoolSelfServer, StartHandsTheHelperTheConfigOfTheSavedParams)
{
    // The runner script answers the key generation and the start call; a null value counts as
    // success for the start.
    dir.write("s.json", R"({"selfServerGenKeys":{"value":{"privateKey":"a","publicKey":"b"}},)"
                        R"("startSelfServer":{"value":null}})");
    dir.write("ifs.json", R"([{"name":"en0","addresses":["192.168.7.9"]}])");
    const QJsonObject state = json(run({"selfserver", "vless", "--fake-runner", dir.filePath("s.json"), "--interfaces",
                                        dir.filePath("ifs.json"), "--echo", "", "start"}));
    EXPECT_EQ(state["run"].toString(), QStringLiteral("running"));
    EXPECT_EQ(state["params"].toObject()["lanSubnet"].toString(), QStringLiteral("192.168.7.0/24"));
    // The printed parameters are turned back into the core type through JSON text, because the
    // tool's output was parsed with Qt and fromJson() takes an nlohmann value.
    const auto params = SelfServerParams::fromJson(
        nlohmann::ordered_json::parse(QJsonDocument(state["params"].toObject()).toJson().toStdString()));
    QStringList starts;
    for (const auto call : state["calls"].toArray())
        if (call.toObject()["method"].toString() == QLatin1String("startSelfServer"))
            starts.append(call.toObject()["args"].toObject()["config"].toString());
    // Comparing whole lists also proves that the helper was started exactly once.
    EXPECT_EQ(starts, QStringList{buildSelfServerXrayConfig(params)});
}

TEST_F(DevtoolSelfServer, ProbeMapsThePortAtTheFakeRouter)
{
    test::FakeIgd igd;
    igd.describe({{test::FakeIgd::kWanIp1, QStringLiteral("/ctl")}});
    igd.answer({{igd.url(QStringLiteral("/desc.xml"))}});
    // The replies are listed in the order they are needed: a bare success for the port mapping,
    // then the answer with the external address.
    igd.answerSoap("/ctl", {test::FakeHttpReply{.status = 200},
                            test::FakeHttpReply{.status = 200,
                                                .body = test::FakeIgd::soapAnswer(
                                                    "GetExternalIPAddress",
                                                    "<NewExternalIPAddress>203.0.113.7</NewExternalIPAddress>")}});
    // The fake router listens on this machine, so loopback is given as the local interface.
    dir.write("lo.json", R"([{"name":"en0","addresses":["127.0.0.1"]}])");
    const auto settings = igd.settings();

    // The tool runs beside this loop, which plays the router.
    QProcess tool;
    tool.setProgram(QDir::current().filePath(QStringLiteral("bin/orbvane-devtool")));
    // The search goes straight to the fake router's port instead of the usual SSDP multicast
    // address.
    tool.setArguments({"upnp", "probe", "--ssdp-target", QStringLiteral("127.0.0.1:%1").arg(settings.searchPort),
                       "--interfaces", dir.filePath("lo.json"), "--timeout-ms", "600", "--port", "443", "--protocol",
                       "TCP", "--description", "Halvora Connect"});
    tool.start();
    // qWaitFor keeps this thread's event loop running, so the fake router can reply. runDevtool()
    // would block the loop until the tool had given up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tool.state() == QProcess::NotRunning; }, 60000));
    const QJsonObject probe = QJsonDocument::fromJson(tool.readAllStandardOutput()).object();
    EXPECT_TRUE(probe["ok"].toBool()) << tool.readAllStandardError().toStdString();
    EXPECT_EQ(probe["externalIp"].toString(), QStringLiteral("203.0.113.7"));
    EXPECT_EQ(probe["gatewayHost"].toString(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(probe["externalHost"].toString(), QStringLiteral("203.0.113.7"));
    // The mapping is the second request, at index 1, after the description was fetched.
    EXPECT_TRUE(igd.http().requests().value(1).body.contains("<NewPortMappingDescription>Halvora Connect<"));
}

} // namespace
} // namespace orbvane
