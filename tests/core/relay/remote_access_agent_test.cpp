/*
 * Tests the agent that keeps a connection to a relay and replays the requests arriving there
 * against a local server. The first tests feed frames straight into dispatchFrame or call static
 * rules, with no relay at all. AgentOverRelay uses real sockets to a FakeRelay, while back-off,
 * ping and wake timers sit on a manual clock and run only when a test advances them. For that
 * reason the tests switch between qWaitFor, which lets network events through, and timers.advance,
 * which lets agent time pass.
 */
#include "core/relay/remote_access_agent.h"

#include "core/util/manual_timer_source.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_relay.h"
#include "tests/support/run_task.h"

#include <nlohmann/json.hpp>

#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::FakeHttpReply;
using test::FakeHttpServer;
using test::FakeRelay;

// An agent on a manual clock, so back-off and wake timers run on demand.
struct AgentFixture {
    // Building the fixture does not connect anything; a test that needs the relay calls
    // agent.start() itself.
    explicit AgentFixture(RemoteAccessAgentConfig config)
        : agent(std::move(config), RemoteAccessAgent::Services{clock, timers, fd, http})
    {
    }
    ManualClock clock{1'000'000};
    ManualTimerSource timers{clock};
    FdExhaustion fd;
    HttpClient http;
    // Must stay the last member: the agent is built from the four above, and reverse destruction
    // order ends it before them.
    RemoteAccessAgent agent;
};

// The base for the other configs. It names no relay; AgentOverRelay::config() adds one where a
// connection is wanted.
RemoteAccessAgentConfig slotConfig(quint16 port)
{
    RemoteAccessAgentConfig config;
    config.deviceKey = "d1";
    config.deviceName = "Desk";
    config.token = "tok";
    config.boundPort = port;
    config.slotIdentity = "tok/d1";
    config.onRelay = [](const QString&) {};
    return config;
}

// Keeps the token and slot identity of slotConfig and adds what marks a share: a base path, the
// read-only flag and credentials of its own.
RemoteAccessAgentConfig shareConfig(quint16 port)
{
    RemoteAccessAgentConfig config = slotConfig(port);
    config.deviceKey = "folder";
    config.share = true;
    config.baseSubpath = "Фото/2024";
    config.readOnly = true;
    config.authUser = "u";
    config.authPass = "p";
    return config;
}

// Replays one GET through dispatchFrame and gives the headers the local
// server received.
HttpHeaders replayedHeaders(RemoteAccessAgentConfig config, const QByteArray& headJson)
{
    // Replaces the port in the config, so callers may pass 0. Frame type 1 is the request head and
    // 3 its end, both under id 7; the replay starts at the end frame.
    FakeHttpServer local;
    local.on("GET", "/f", FakeHttpReply{.status = 200, .body = "x"});
    config.boundPort = local.port();
    AgentFixture fixture(std::move(config));
    fixture.agent.dispatchFrame(1, 7, headJson);
    fixture.agent.dispatchFrame(3, 7, {});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !local.requests().isEmpty(); }, 5000));
    // After a timeout value(0) yields an empty entry, so the caller's header checks fail instead
    // of an index running out of range.
    return local.requests().value(0).headers;
}

// A caller that tries to set the agent's own headers, one of them in lower case, and also sends
// Host, Content-Length and Connection, which describe its own connection to the relay.
constexpr const char* kCallerHead =
    R"({"method":"GET","path":"/f","prefix":"/fs/tok/d1","headers":{"Host":"relay","Authorization":"Basic b3duZXI6cHc=",)"
    R"("X-Orbvane-Readonly":"0","X-Orbvane-Base":"..","x-orbvane-share":"0","Content-Length":"0","Connection":"close",)"
    R"("Accept":"*/*"}})";

// ---- header lists

TEST(RemoteAccessAgent, SlotAgentPassesTheCallersLoginAndStripsItsOrbvaneHeaders)
{
    const HttpHeaders headers = replayedHeaders(slotConfig(0), QByteArray(kCallerHead));
    EXPECT_EQ(headers.value("Authorization"), "Basic b3duZXI6cHc=");
    EXPECT_EQ(headers.value("X-Forwarded-Prefix"), "/fs/tok/d1");
    EXPECT_EQ(headers.value("X-Orbvane-Slot-Addr"), "tok/d1");
    EXPECT_EQ(headers.value("Accept"), "*/*");
    // The slot agent adds none of these itself, so finding one would mean that the caller's value
    // came through.
    for (const QByteArray name : {"X-Orbvane-Readonly", "X-Orbvane-Base", "X-Orbvane-Share"})
        EXPECT_FALSE(headers.contains(name)) << name.constData();
    EXPECT_NE(headers.value("Host"), "relay");
}

TEST(RemoteAccessAgent, ShareAgentPutsItsOwnCredentialsScopeAndReadOnlyMark)
{
    const HttpHeaders headers = replayedHeaders(shareConfig(0), QByteArray(kCallerHead));
    EXPECT_EQ(headers.value("Authorization"), "Basic " + QByteArray("u:p").toBase64());
    EXPECT_EQ(headers.value("X-Orbvane-Share"), "1");
    EXPECT_EQ(headers.value("X-Orbvane-Readonly"), "1");
    // The folder name isn't ASCII, so it travels percent-encoded in the header.
    EXPECT_EQ(headers.value("X-Orbvane-Base"), QUrl::toPercentEncoding("Фото/2024"));
    // Fields are counted without regard to case, because value() would not show that the caller's
    // Authorization had been sent beside the share's own.
    int authorizations = 0;
    for (const auto& [name, value] : headers.fields())
        authorizations += name.compare("authorization", Qt::CaseInsensitive) == 0;
    EXPECT_EQ(authorizations, 1);
}

// ---- relay order

TEST(RemoteAccessAgent, OrdersRelaysForOneCycle)
{
    const QString fallback = RemoteAccessAgent::defaultApiHost();
    struct Case {
        QStringList relays;
        QString preferred;
        QStringList expected;
    };
    // Names are trimmed, and blanks and repeats dropped. A preferred relay stands alone if it is
    // in the list and is ignored otherwise. With no usable name left the default host steps in.
    const std::vector<Case> cases{
        {{"a", " b ", "a", ""}, "", {"a", "b"}},
        {{"a", "b"}, "b", {"b"}},
        {{"a", "b"}, "c", {"a", "b"}},
        {{}, "", {fallback}},
        {{" ", ""}, "c", {fallback}},
    };
    EXPECT_FALSE(fallback.isEmpty());
    EXPECT_FALSE(fallback.contains(':'));
    for (const Case& c : cases)
        EXPECT_EQ(RemoteAccessAgent::orderedRelays(c.relays, c.preferred), c.expected)
            << c.relays.join(',').toStdString();
}

// ---- liveness

TEST(RemoteAccessAgent, StaleAndDeadFollowTheirLimits)
{
    // The limit itself still passes: 240 000 ms is not stale and 240 001 is. Without a time to
    // measure from, nothing counts as stale.
    EXPECT_TRUE(RemoteAccessAgent::isStaleFor(true, 0, 240'001));
    EXPECT_FALSE(RemoteAccessAgent::isStaleFor(true, 0, 240'000));
    EXPECT_FALSE(RemoteAccessAgent::isStaleFor(false, 0, 999'999));
    EXPECT_FALSE(RemoteAccessAgent::isStaleFor(true, std::nullopt, 999'999));

    // Here a missing time has the opposite effect and counts as dead at once, while a known one
    // gets 60 000 ms. The last three cases each flip one flag, and each flip alone is enough to
    // prevent the verdict.
    EXPECT_TRUE(RemoteAccessAgent::isDeadFor(std::nullopt, false, 0, false, true));
    EXPECT_TRUE(RemoteAccessAgent::isDeadFor(0, false, 60'001, false, true));
    EXPECT_FALSE(RemoteAccessAgent::isDeadFor(0, false, 60'000, false, true));
    EXPECT_FALSE(RemoteAccessAgent::isDeadFor(std::nullopt, false, 0, true, true));
    EXPECT_FALSE(RemoteAccessAgent::isDeadFor(std::nullopt, true, 0, false, true));
    EXPECT_FALSE(RemoteAccessAgent::isDeadFor(std::nullopt, false, 0, false, false));
}

// ---- frames from the relay

TEST(RemoteAccessAgent, WakeFromAnotherDeviceOnlyAndSignalsAsMaps)
{
    RemoteAccessAgentConfig config = slotConfig(1);
    QStringList wakes;
    QList<QVariantMap> signalMaps;
    config.onWake = [&](const QString& from) { wakes.append(from); };
    config.onP2pSignal = [&](const QVariantMap& map) { signalMaps.append(map); };
    AgentFixture fixture(std::move(config));
    // Type 9 carries the waking device's key. "d1" is this agent's own key, so its wake is ignored
    // and only "d2" gets through.
    fixture.agent.dispatchFrame(9, 0, "d1");
    fixture.agent.dispatchFrame(9, 0, "d2");
    fixture.agent.dispatchFrame(10, 0, R"({"type":"offer","n":2})");
    // A signal that isn't JSON is dropped without a callback, and the end frame for the unopened
    // id 99 is ignored.
    fixture.agent.dispatchFrame(10, 0, "not json");
    fixture.agent.dispatchFrame(3, 99, {});
    EXPECT_EQ(wakes, QStringList{"d2"});
    ASSERT_EQ(signalMaps.size(), 1);
    EXPECT_EQ(signalMaps[0].value("type"), "offer");
    EXPECT_EQ(signalMaps[0].value("n").toLongLong(), 2);
    // The agent was never started, so there is no socket to send on and the call reports false.
    EXPECT_FALSE(fixture.agent.sendP2pSignal({{"type", "answer"}}));
}

TEST(RemoteAccessAgent, RepeatedHeadStartsItsBodyAfresh)
{
    FakeHttpServer local;
    local.on("PUT", "/f", FakeHttpReply{.status = 201});
    AgentFixture fixture(slotConfig(local.port()));
    // The second head with id 5 replaces the first, so neither "/g" nor "stale" may reach the
    // server. The empty body frame further down adds nothing and does not end the body, which is
    // why "!" still follows "fresh".
    fixture.agent.dispatchFrame(1, 5, R"({"method":"PUT","path":"/g"})");
    fixture.agent.dispatchFrame(2, 5, "stale");
    fixture.agent.dispatchFrame(1, 5, R"({"method":"PUT","path":"/f"})");
    fixture.agent.dispatchFrame(2, 5, "fresh");
    fixture.agent.dispatchFrame(2, 5, "");
    fixture.agent.dispatchFrame(2, 5, "!");
    fixture.agent.dispatchFrame(3, 5, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !local.requests().isEmpty(); }, 5000));
    EXPECT_EQ(local.requests()[0].target, "/f");
    EXPECT_EQ(local.requests()[0].body, "fresh!");
}

// ---- over a relay

class AgentOverRelay : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(relay.listen()); }

    // Uses the relay's host, so it is called from the test bodies, after SetUp has made the relay
    // listen.
    RemoteAccessAgentConfig config()
    {
        RemoteAccessAgentConfig c = slotConfig(local.port());
        c.relays = {relay.host()};
        return c;
    }

    FakeHttpServer local;
    FakeRelay relay;
    HttpClient client;
};

TEST_F(AgentOverRelay, ConnectsWithItsQueryAndStreamsAnAnswerBack)
{
    const QByteArray body(300'000, 'z');
    local.on("GET", "/big", FakeHttpReply{.status = 200, .headers = {{"X-Extra", "1"}}, .body = body});
    int connected = 0;
    RemoteAccessAgentConfig c = config();
    c.onConnected = [&] { ++connected; };
    c.syncEnabled = false;
    AgentFixture fixture(std::move(c));
    fixture.agent.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return connected == 1 && relay.agents().size() == 1; }, 5000));
    // The query is built from slotConfig's token, key and name; sync=0 comes from syncEnabled
    // being switched off above.
    EXPECT_EQ(relay.targets().value(0), "/fs-agent?token=tok&device=d1&name=Desk&sync=0");
    EXPECT_EQ(fixture.agent.currentRelay(), relay.host());

    QWebSocket* socket = relay.agents()[0];
    socket->sendBinaryMessage(packFrame(RelayFrameType::requestHead, 3, R"({"path":"/big"})"));
    // The head leaves out the method, and the request is still replayed as a GET.
    socket->sendBinaryMessage(packFrame(RelayFrameType::requestEnd, 3));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !relay.received().isEmpty() && relay.received().last().at(0) == char(6); }, 5000));

    QByteArray streamed;
    std::optional<nlohmann::json> answerHead;
    // Type 4 is the answer's head and 5 a piece of its body. The number of pieces is left open:
    // they are joined in order of arrival and compared with the whole 300 000 bytes.
    for (const QByteArray& message : relay.received()) {
        const auto frame = unpackFrame(message);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->id, 3u);
        if (frame->type == 4)
            answerHead = nlohmann::json::parse(frame->payload.toStdString());
        else if (frame->type == 5)
            streamed += frame->payload;
    }
    ASSERT_TRUE(answerHead);
    EXPECT_EQ((*answerHead)["status"], 200);
    EXPECT_EQ((*answerHead)["headers"]["X-Extra"], "1");
    EXPECT_EQ(streamed, body);
    EXPECT_TRUE(fixture.agent.sendP2pSignal({{"type", "offer"}}));
    test::runTask(fixture.agent.stop());
}

TEST_F(AgentOverRelay, AFailedReplayEndsInAResponseError)
{
    RemoteAccessAgentConfig c = config();
    c.boundPort = 1; // nothing listens there
    AgentFixture refused(std::move(c));
    refused.agent.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.agents().size() == 1 && refused.agent.isConnected(); }, 5000));
    relay.agents()[0]->sendBinaryMessage(packFrame(RelayFrameType::requestHead, 1, R"({"path":"/"})"));
    relay.agents()[0]->sendBinaryMessage(packFrame(RelayFrameType::requestEnd, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !relay.received().isEmpty(); }, 5000));
    const auto frame = unpackFrame(relay.received()[0]);
    // The error is the first message the relay receives, so no answer head went out before it. Its
    // payload carries a text for the caller.
    EXPECT_EQ(frame->type, 7);
    EXPECT_FALSE(frame->payload.isEmpty());
    test::runTask(refused.agent.stop());
}

// A body that stops arriving is dropped, with its bytes, and its caller
// is told (the periods themselves are the table's, tested there).
TEST_F(AgentOverRelay, ABodyThatStopsArrivingIsDroppedAndAnswered)
{
    AgentFixture fixture(config());
    fixture.agent.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.agents().size() == 1 && fixture.agent.isConnected(); }, 5000));
    QWebSocket* socket = relay.agents()[0];
    socket->sendBinaryMessage(packFrame(RelayFrameType::requestHead, 1, R"({"method":"PUT","path":"/f"})"));
    // No end frame follows, so the request stays open with its 2 MiB until the agent gives up on
    // it.
    socket->sendBinaryMessage(packFrame(RelayFrameType::requestBody, 1, QByteArray(2 * 1024 * 1024, 'b')));
    // A ping period at a time, each once the relay has answered the last
    // ping: an unanswered one drops the socket, and the request with it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (!fixture.agent.awaitsPong())
                fixture.timers.advance(RemoteAccessAgent::kPingIntervalMs);
            QTest::qWait(20);
            return !relay.received().isEmpty();
        },
        20000));
    // Only the stalled request is dropped; the connection and other requests on it are meant to go
    // on.
    EXPECT_TRUE(fixture.agent.isConnected());
    const auto frame = unpackFrame(relay.received()[0]);
    EXPECT_EQ(frame->type, 7);
    EXPECT_EQ(frame->id, 1u);
    EXPECT_EQ(frame->payload, QByteArray("Тело запроса не пришло вовремя"));
    test::runTask(fixture.agent.stop());
}

// A message larger than any frame needs ends the connection instead of
// being held whole.
TEST_F(AgentOverRelay, AMessagePastItsCapEndsTheConnection)
{
    RemoteAccessAgentConfig c = config();
    int connected = 0;
    c.onConnected = [&] { ++connected; };
    AgentFixture fixture(std::move(c));
    fixture.agent.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return connected == 1 && fixture.agent.isConnected(); }, 5000));
    relay.agents()[0]->sendBinaryMessage(packFrame(RelayFrameType::requestHead, 1, R"({"method":"PUT","path":"/f"})"));
    // The payload alone is as large as a message may be, and packFrame puts five bytes of type and
    // id before it, so the message is just past the cap.
    relay.agents()[0]->sendBinaryMessage(
        packFrame(RelayFrameType::requestBody, 1, QByteArray(RemoteAccessAgent::kMaxMessageBytes, 'b')));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fixture.agent.isConnected(); }, 10000));
    test::runTask(fixture.agent.stop());
}

TEST_F(AgentOverRelay, BackOffDoublesAfterShortConnectionsAndRestartsAfterLongOnes)
{
    int connects = 0;
    RemoteAccessAgentConfig c = config();
    c.onConnected = [&] { ++connects; };
    AgentFixture fixture(std::move(c));
    fixture.agent.start();

    std::vector<qint64> delays;
    // Runs one connection that lasts ms of agent time, then records the back-off the agent chose
    // after losing it.
    const auto connectedFor = [&](qint64 ms) {
        const int before = connects;
        // On the first call the agent is already connecting and has no retry to fire. Later the
        // pending retry is fired to bring the connection back; the isConnected check keeps a ping
        // timer from being taken for it.
        if (!fixture.timers.pendingDelays().empty() && !fixture.agent.isConnected())
            fixture.timers.advance(fixture.timers.pendingDelays().front());
        ASSERT_TRUE(QTest::qWaitFor([&] { return connects == before + 1 && relay.agents().size() == 1; }, 5000));
        // Moves the clock directly and not through the timer source, so the connection grows older
        // without its ping timers being run.
        fixture.clock.advance(ms);
        relay.dropAgents();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !fixture.agent.isConnected(); }, 5000));
        delays.push_back(fixture.timers.pendingDelays().front());
    };
    connectedFor(10'000);
    connectedFor(10'000);
    connectedFor(40'000);
    connectedFor(10'000);
    // The second 10-second connection doubles the delay from 1000 to 2000. The 40-second one
    // counts as long and puts it back to 1000, after which doubling starts over.
    EXPECT_EQ(delays, (std::vector<qint64>{1000, 2000, 1000, 2000}));
    test::runTask(fixture.agent.stop());
}

TEST_F(AgentOverRelay, UnreachableRelayBacksOffToThirtySecondsAndReportsThePreferredOnce)
{
    // The relay goes away before the agent starts, so every attempt fails and nothing resets the
    // back-off.
    relay.close();
    QStringList unreachable;
    RemoteAccessAgentConfig c = config();
    c.preferredRelay = relay.host();
    c.onRelayUnreachable = [&](const QString& host) { unreachable.append(host); };
    AgentFixture fixture(std::move(c));
    fixture.agent.start();
    std::vector<qint64> delays;
    for (int attempt = 0; attempt < 7; ++attempt) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !fixture.timers.pendingDelays().empty(); }, 5000));
        delays.push_back(fixture.timers.pendingDelays().front());
        fixture.timers.advance(delays.back());
    }
    // Doubling from 16 000 would give 32 000, so the cap of 30 000 applies from the sixth attempt
    // on. Through all seven failures the preferred relay is reported just once.
    EXPECT_EQ(delays, (std::vector<qint64>{1000, 2000, 4000, 8000, 16000, 30000, 30000}));
    EXPECT_EQ(unreachable, QStringList{relay.host()});
    test::runTask(fixture.agent.stop());
}

TEST_F(AgentOverRelay, KickAndForceReconnectStartTheBackOffAgain)
{
    int connects = 0;
    RemoteAccessAgentConfig c = config();
    c.onConnected = [&] { ++connects; };
    AgentFixture fixture(std::move(c));
    fixture.agent.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return connects == 1; }, 5000));
    // Once the task is done the old connection is gone and a single retry is pending at the first
    // delay.
    test::runTask(fixture.agent.forceReconnect());
    EXPECT_FALSE(fixture.agent.isConnected());
    EXPECT_EQ(fixture.timers.pendingDelays(), std::vector<qint64>{1000});

    relay.close();
    for (int attempt = 0; attempt < 3; ++attempt) {
        const qint64 delay = fixture.timers.pendingDelays().front();
        fixture.timers.advance(delay);
        // Waits until the failed attempt has scheduled its successor. The comparison with a
        // one-element list also shows that no second timer is left over. Three rounds take the
        // delay from 1000 to 8000.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return fixture.timers.pendingDelays() == std::vector<qint64>{delay * 2}; }, 5000));
    }
    // kick replaces the pending 8000 ms retry with one at 1000. After stop() it must not schedule
    // anything, or a stopped agent would connect again.
    fixture.agent.kick();
    EXPECT_EQ(fixture.timers.pendingDelays(), std::vector<qint64>{1000});
    test::runTask(fixture.agent.stop());
    EXPECT_TRUE(fixture.timers.pendingDelays().empty());
    fixture.agent.kick();
    EXPECT_TRUE(fixture.timers.pendingDelays().empty());
}

TEST_F(AgentOverRelay, HealthCountsClientErrorsAsUpAndServerErrorsAsDown)
{
    for (const auto& [status, up] : std::vector<std::pair<int, bool>>{{200, true}, {404, true}, {503, false}}) {
        relay.answer("/fs-relay-health", status);
        const qint64 ms = test::runTask(RemoteAccessAgent::pingRelayHealth(client, relay.host()));
        // An answer gives the time taken in milliseconds, which lies below kRelayDown. A 404 still
        // proves that the relay is reachable, while 503 and a refused connection both give
        // kRelayDown itself.
        EXPECT_EQ(ms < RemoteAccessAgent::kRelayDown, up) << status;
    }
    relay.close();
    EXPECT_EQ(test::runTask(RemoteAccessAgent::pingRelayHealth(client, relay.host())), RemoteAccessAgent::kRelayDown);
}

TEST_F(AgentOverRelay, WakesGoToEveryRelayNowAndTwelveSecondsLater)
{
    RemoteAccessAgentConfig c = config();
    // The same relay is listed twice, once with a leading space. It must get one wake per round,
    // so names have to be trimmed before repeats are removed.
    c.relays = {relay.host(), " " + relay.host()};
    AgentFixture fixture(std::move(c));
    // The agent isn't started: wakes are separate requests to the relay and need no open
    // connection.
    fixture.agent.notifyIndexChanged();
    const QByteArray wake = "/fs-wake/tok?from=d1";
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.targets().count(wake) == 1; }, 5000));
    fixture.timers.advance(RemoteAccessAgent::kWakeRepeatMs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.targets().count(wake) == 2; }, 5000));
    // Leaves time for a surplus wake to show up, since the wait above ends as soon as the second
    // one arrives.
    QTest::qWait(100);
    EXPECT_EQ(relay.targets().count(wake), 2);
}

TEST_F(AgentOverRelay, ProbeTellsWhetherTheRelaySeesTheDevice)
{
    int connected = 0;
    RemoteAccessAgentConfig c = config();
    c.onConnected = [&] { ++connected; };
    AgentFixture fixture(std::move(c));
    // Without a connection the probe has no answer to give, which is kept apart from false, the
    // relay's word that it can't reach the device.
    EXPECT_EQ(test::runTask(fixture.agent.probeAddressable()), std::nullopt);
    fixture.agent.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return connected == 1; }, 5000));
    EXPECT_EQ(test::runTask(fixture.agent.probeAddressable()), std::optional<bool>(false));
    // Until this line the relay has no answer set for the device's path, which gave false above.
    // With a 200 there, the same connected agent now reads as reachable.
    relay.answer("/fs/tok/d1/", 200);
    EXPECT_EQ(test::runTask(fixture.agent.probeAddressable()), std::optional<bool>(true));
    EXPECT_EQ(relay.targets().last(), "/fs/tok/d1/?syncindex=1&ver=1");
    test::runTask(fixture.agent.stop());
}

} // namespace
} // namespace orbvane
