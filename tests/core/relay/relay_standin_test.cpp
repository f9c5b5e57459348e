/*
 * Runs the relay_standin program as a child process and connects real agents of this process to it
 * over loopback. SetUp learns the port from the program's first output line, addAgent connects an
 * agent to it, and get plays the outside caller whose request travels through the relay and the
 * agent to a local fake server. Derived fixtures change the program's behaviour through
 * extraArguments alone. The tests cover request routing, signals between devices, and an agent's
 * answers to request heads made up by the relay.
 */
#include "core/net/http_client.h"
#include "core/relay/remote_access_agent.h"
#include "core/util/qt_timer_source.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_relay.h"
#include "tests/support/run_task.h"
#include "tests/support/test_paths.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace orbvane {
namespace {

using test::FakeHttpReply;
using test::FakeHttpServer;
using test::runTask;

// The relay stand-in program with agents of this process connected to it.
class RelayStandinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString ca = test::FakeRelay::trustTestCa();
        const QStringList arguments{"--port",        "0",
                                    "--cert",        ca + "/cert.pem",
                                    "--key",         ca + "/key.pem",
                                    "--ice-servers", R"([{"urls":"turn:127.0.0.1"}])",
                                    "--log",         "/dev/null"};
        standin.start(QString::fromStdString(orbvane::test::buildDir() + "/bin/test-support/relay_standin"),
                      arguments + extraArguments());
        // The program prints a JSON line with its port, and nothing can connect before that is
        // read. A failure here makes gtest skip the test body, while TearDown still runs.
        ASSERT_TRUE(standin.waitForReadyRead(10000));
        const auto line = nlohmann::json::parse(standin.readLine().toStdString());
        host = QStringLiteral("127.0.0.1:%1").arg(line["port"].get<int>());
    }
    // Called from SetUp, when the fixture is fully constructed, so a derived class's override
    // takes effect; a call from the constructor would reach this version instead.
    virtual QStringList extraArguments() const { return {}; }
    void TearDown() override
    {
        // Agents are stopped while the relay still runs, so they don't see its end as a lost
        // connection to be retried.
        for (auto& agent : agents)
            runTask(agent->stop());
        standin.terminate();
        standin.waitForFinished(5000);
    }

    // Overwrites the relays and onRelay of the given config, then waits for the connection, so a
    // request sent right after finds the agent registered. The returned reference survives later
    // calls, because the vector may move its pointers but not the agents they own.
    RemoteAccessAgent& addAgent(RemoteAccessAgentConfig config)
    {
        config.relays = {host};
        config.onRelay = [](const QString&) {};
        agents.push_back(std::make_unique<RemoteAccessAgent>(std::move(config),
                                                             RemoteAccessAgent::Services{clock, timers, fd, client}));
        agents.back()->start();
        // EXPECT is used because gtest's ASSERT macros return without a value and can't stand in a
        // function that returns one.
        EXPECT_TRUE(QTest::qWaitFor([&] { return agents.back()->isConnected(); }, 5000));
        return *agents.back();
    }

    HttpClientResponse get(const QString& path, HttpHeaders headers = {})
    {
        HttpClientRequest request{.method = "GET", .url = QUrl("https://" + host + path)};
        request.headers = headers;
        return runTask(client.send(std::move(request)));
    }

    QProcess standin;
    QString host;
    SystemClock clock;
    QtTimerSource timers;
    FdExhaustion fd;
    HttpClient client;
    // Declared last and so destroyed first, before the clock, timers and client the agents were
    // built with.
    std::vector<std::unique_ptr<RemoteAccessAgent>> agents;
};

// A slot is addressed by token and device key, as in /fs/T/d1, but a share by its token alone, as
// in /fs/S. The relay cuts that prefix off the target and the local server gets it back in
// X-Forwarded-Prefix.
TEST_F(RelayStandinTest, RoutesSlotAndShareRequestsWithTheirPrefixes)
{
    FakeHttpServer local;
    local.on("GET", "/a", FakeHttpReply{.status = 200, .body = "slot"});
    local.on("GET", "/b", FakeHttpReply{.status = 200, .body = "share"});
    RemoteAccessAgentConfig slot{.deviceKey = "d1", .boundPort = local.port(), .token = "T"};
    slot.syncEnabled = false;
    addAgent(slot);
    RemoteAccessAgentConfig share{.deviceKey = "folder", .boundPort = local.port(), .token = "S"};
    share.share = true;
    addAgent(share);

    EXPECT_EQ(get("/fs/T/d1/a?x=1").body, "slot");
    EXPECT_EQ(local.requests().last().target, "/a?x=1");
    EXPECT_EQ(local.requests().last().headers.value("X-Forwarded-Prefix"), "/fs/T/d1");
    EXPECT_EQ(get("/fs/S/b").body, "share");
    EXPECT_EQ(local.requests().last().headers.value("X-Forwarded-Prefix"), "/fs/S");

    // The slot agent connected with sync switched off, so the request marked as sync is refused
    // with 403, although the same path answered without the mark. Device d9 has no agent, hence
    // 502.
    HttpHeaders sync;
    sync.set("X-Orbvane-Sync", "1");
    EXPECT_EQ(get("/fs/T/d1/a", sync).status, 403);
    EXPECT_EQ(get("/fs/T/d9/a").status, 502);
    EXPECT_EQ(get("/fs-relay-health").status, 200);
}

TEST_F(RelayStandinTest, AnswersTurnAndPassesSignalsBetweenDevicesOfOneToken)
{
    QList<QVariantMap> atD1;
    QList<QVariantMap> atD2;
    // No request is replayed in this test, so the bound port is never contacted.
    RemoteAccessAgentConfig d1{.deviceKey = "d1", .boundPort = 1, .token = "T"};
    d1.onP2pSignal = [&](const QVariantMap& s) { atD1.append(s); };
    RemoteAccessAgentConfig d2{.deviceKey = "d2", .boundPort = 1, .token = "T"};
    d2.onP2pSignal = [&](const QVariantMap& s) { atD2.append(s); };
    RemoteAccessAgent& first = addAgent(d1);
    addAgent(d2);

    // Each signal takes another way: "turn" is answered to the sender, the offer to d2 is passed
    // on, and the one to the absent d7 comes back as "unreachable". That makes two signals at d1
    // and one at d2.
    ASSERT_TRUE(first.sendP2pSignal({{"kind", "turn"}}));
    ASSERT_TRUE(first.sendP2pSignal({{"kind", "offer"}, {"to", "d2"}, {"sdp", "x"}, {"type", "offer"}}));
    ASSERT_TRUE(first.sendP2pSignal({{"kind", "offer"}, {"to", "d7"}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return atD1.size() == 2 && atD2.size() == 1; }, 5000));
    EXPECT_EQ(atD1[0].value("kind"), "turn");
    EXPECT_EQ(atD1[0].value("iceServers").toList().value(0).toMap().value("urls"), "turn:127.0.0.1");
    EXPECT_EQ(atD1[1].value("kind"), "unreachable");
    EXPECT_EQ(atD1[1].value("to"), "d7");
    // The sender did not set "from"; it is added on the way, so d2 knows whom to answer.
    EXPECT_EQ(atD2[0].value("from"), "d1");
    EXPECT_EQ(atD2[0].value("sdp"), "x");
    EXPECT_EQ(atD2[0].value("type"), "offer");
}

class RelayStandinWithoutTurn : public RelayStandinTest {
protected:
    QStringList extraArguments() const override { return {"--no-turn"}; }
};

TEST_F(RelayStandinWithoutTurn, LeavesTurnUnansweredAndStillPassesSignals)
{
    QList<QVariantMap> atD1;
    QList<QVariantMap> atD2;
    RemoteAccessAgentConfig d1{.deviceKey = "d1", .boundPort = 1, .token = "T"};
    d1.onP2pSignal = [&](const QVariantMap& s) { atD1.append(s); };
    RemoteAccessAgentConfig d2{.deviceKey = "d2", .boundPort = 1, .token = "T"};
    d2.onP2pSignal = [&](const QVariantMap& s) { atD2.append(s); };
    RemoteAccessAgent& first = addAgent(d1);
    addAgent(d2);

    ASSERT_TRUE(first.sendP2pSignal({{"kind", "turn"}}));
    ASSERT_TRUE(first.sendP2pSignal({{"kind", "invite"}, {"to", "d2"}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return atD2.size() == 1; }, 5000));
    EXPECT_EQ(atD2[0].value("kind"), "invite");
    // That nothing arrives can only be shown by waiting. The invite was sent after the turn
    // request and has already reached d2, so a reply would have had its chance.
    QTest::qWait(200);
    EXPECT_TRUE(atD1.isEmpty());
}
class HostileRelayStandin : public RelayStandinTest {
protected:
    QStringList extraArguments() const override { return {"--hostile"}; }

    // Posts the raw JSON head to be sent to the agent named by token and device key, and returns
    // what the agent answered.
    HttpClientResponse inject(const QString& agentPath, const QByteArray& head)
    {
        HttpClientRequest request{.method = "POST", .url = QUrl("https://" + host + "/fs-inject/" + agentPath)};
        request.body = head;
        return runTask(client.send(std::move(request)));
    }
};

// A relay that sends a share agent request heads of its own making gets an
// error for a target on another port and for a field with a line break in
// it; neither reaches a server, and the share's password goes nowhere.
TEST_F(HostileRelayStandin, TargetsElsewhereAndSmuggledLinesAreAnsweredWithErrors)
{
    FakeHttpServer local;
    local.on("GET", "/b", FakeHttpReply{.status = 200, .body = "share"});
    FakeHttpServer elsewhere;
    RemoteAccessAgentConfig share{.deviceKey = "folder", .boundPort = local.port(), .token = "S"};
    share.share = true;
    share.authUser = "owner";
    share.authPass = "slot-password";
    share.readOnly = true;
    addAgent(share);

    const QByteArray port = QByteArray::number(elsewhere.port());
    HttpClientResponse answer = inject("S/folder", R"({"path":"@127.0.0.1:)" + port + R"(/x"})");
    EXPECT_EQ(answer.status, 502);
    // In the raw string \r\n are JSON escapes, so the line break appears only once the agent has
    // parsed the head.
    answer = inject("S/folder", R"({"path":"/b","headers":{"X-A":"a\r\nX-Orbvane-Readonly: 0"}})");
    EXPECT_EQ(answer.status, 502);
    EXPECT_TRUE(elsewhere.requests().isEmpty());
    EXPECT_TRUE(local.requests().isEmpty());

    // A plain head still works on the same connection, so the refusals concerned single requests
    // and did not end the agent.
    answer = inject("S/folder", R"({"path":"/b"})");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "share");
}
} // namespace
} // namespace orbvane
