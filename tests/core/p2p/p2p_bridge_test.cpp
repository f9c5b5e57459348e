/*
 * Runs two real session managers in one process and sends HTTP requests through the bridges they
 * build. Signals travel from one manager to the other through the event loop, and each device
 * notes the local address under which it reaches the other. A request to that address must be
 * answered by the other device's file server. The tests cover both directions and the loss of a
 * bridge when the far side ends its session.
 */
#include "core/net/http_client.h"
#include "core/p2p/p2p_session_manager.h"
#include "core/util/qt_timer_source.h"
#include "tests/core/p2p/log_capture.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::FakeHttpReply;
using test::FakeHttpServer;
using test::runTask;

// One device of the account: its file server, its manager, and its end of
// a relay that passes signals to the other device through the event loop.
class Device : public P2pHost {
public:
    // The manager keeps using the HTTP client and the file server's port, so both members are
    // declared before it and outlive it.
    Device(const QString& key, SystemClock& clock, QtTimerSource& timers)
        : manager(key, P2pSessionManager::Services{clock, timers, *this, http},
                  WebRtcSession::Options{.localAddresses = {"127.0.0.1"}})
    {
    }

    // Plays the relay. A "turn" request is answered to its own sender with an empty ICE list, and
    // other signals go to the peer with the sender's key added as "from".
    bool sendP2pSignal(const QVariantMap& signal) override
    {
        QVariantMap delivered = signal;
        Device* to = this;
        if (signal.value("kind") == "turn") {
            delivered = {{"kind", "turn"}, {"iceServers", QVariantList{}}};
        } else {
            delivered.insert("from", manager.deviceKey());
            to = peer;
        }
        // With no peer set, the signal counts as not sent.
        if (!to)
            return false;
        // Queued, not called directly, so the sender finishes its own step before the other
        // manager reacts. The manager is the timer's context object, so a delivery still waiting
        // when it is destroyed is dropped.
        QTimer::singleShot(0, &to->manager, [to, delivered] { to->manager.onSignal(delivered); });
        return true;
    }
    quint16 localServerPort() const override { return files.port(); }
    // An empty authority means that the bridge is gone, so a key in the map stands for a usable
    // bridge.
    void noteBridgeEndpoint(const QString& key, const QString& authority) override
    {
        if (authority.isEmpty())
            bridges.remove(key);
        else
            bridges.insert(key, authority);
    }

    FakeHttpServer files;
    HttpClient http;
    P2pSessionManager manager;
    Device* peer = nullptr;
    QMap<QString, QString> bridges;
};

// Two devices that pass signals to each other.
class P2pBridge : public ::testing::Test {
protected:
    P2pBridge()
    {
        d1.peer = &d2;
        d2.peer = &d1;
    }

    // d2 sorts after d1: it invites, and d1 offers; true once each holds a
    // bridge to the other.
    bool bridgeUp()
    {
        // The inviting side gets no address from this call, because the bridge comes up later
        // through the other device's offer. Both maps are therefore polled.
        EXPECT_EQ(runTask(d2.manager.ensureBridge("d1")), std::nullopt);
        return QTest::qWaitFor([&] { return d2.bridges.contains("d1") && d1.bridges.contains("d2"); }, 30000);
    }

    // Both devices hold references to the clock and the timers, so these come first and are
    // destroyed last.
    SystemClock clock;
    QtTimerSource timers;
    Device d1{"d1", clock, timers};
    Device d2{"d2", clock, timers};
};

TEST_F(P2pBridge, TwoDevicesBridgeEachOthersFileServersBothWays)
{
    test::LogCapture log;
    // 3145739 bytes: large enough to need many pieces, and the odd 11 bytes leave a short last
    // one.
    const QByteArray big(3 * 1024 * 1024 + 11, 'b');
    // Status 207 shows that the far server's own status passes through the bridge.
    d2.files.on("GET", "/", FakeHttpReply{.status = 207, .body = "d2 root"});
    d2.files.on("GET", "/big", FakeHttpReply{.status = 200, .body = big});
    d1.files.on("GET", "/", FakeHttpReply{.status = 200, .body = "d1 root"});

    ASSERT_TRUE(bridgeUp());
    // With the bridge already up, the call returns the existing address instead of starting a new
    // session.
    const auto authority = runTask(d1.manager.ensureBridge("d2"));
    ASSERT_TRUE(authority);
    EXPECT_EQ(*authority, d1.bridges.value("d2"));
    EXPECT_TRUE(authority->startsWith("127.0.0.1:"));
    EXPECT_TRUE(log.contains("[p2p] d2: мост поднят на " + *authority));
    EXPECT_EQ(runTask(d2.manager.ensureBridge("d1")), d2.bridges.value("d1"));

    HttpClient http;
    HttpClientResponse answer = runTask(http.send({.url = QUrl("http://" + *authority + "/")}));
    EXPECT_EQ(answer.status, 207);
    EXPECT_EQ(answer.body, "d2 root");
    answer = runTask(http.send({.url = QUrl("http://" + *authority + "/big")}));
    // Compared as a plain condition so that a failure does not print megabytes.
    EXPECT_TRUE(answer.body == big);
    answer = runTask(http.send({.url = QUrl("http://" + d2.bridges.value("d1") + "/")}));
    EXPECT_EQ(answer.body, "d1 root");
    ASSERT_EQ(d1.manager.peers().size(), 1u);
    EXPECT_EQ(d1.manager.peers()[0].authority, authority);
    EXPECT_FALSE(d1.manager.peers()[0].busy);

    runTask(d1.manager.stopAll());
    EXPECT_TRUE(d1.bridges.isEmpty());
    EXPECT_TRUE(d1.manager.peers().empty());
    runTask(d2.manager.stopAll());
}

TEST_F(P2pBridge, APeerThatEndsItsSessionTakesItsBridgeAwayAtOnce)
{
    ASSERT_TRUE(bridgeUp());

    // No "bye" comes: the other device only ends its session, as when its
    // server stops or the process ends. Its channel closing is all there is.
    d1.peer = nullptr;
    runTask(d2.manager.stopAll());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d1.bridges.contains("d2"); }, 30000))
        << "requests would still go to a bridge with nobody behind it";
    // The peer stays listed after losing its bridge, unlike after stopAll on its own manager,
    // which empties the list.
    ASSERT_EQ(d1.manager.peers().size(), 1u);
    EXPECT_EQ(d1.manager.peers()[0].authority, std::nullopt);
    EXPECT_EQ(d1.manager.peers()[0].cooldownUntil, std::nullopt) << "a new bridge may be set up at once";
}

} // namespace
} // namespace orbvane
