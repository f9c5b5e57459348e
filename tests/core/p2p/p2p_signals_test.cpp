/*
 * Drives one session manager by hand: the test plays both the relay and the other device by
 * feeding signals in, and a recording host keeps what the manager sends. Time moves when the test
 * advances it, so waits and cooldowns can be checked to the millisecond. Offers still come from
 * the real WebRTC session and need the event loop, which is why those steps poll. Before it can
 * invite or offer, the manager needs an ICE list, so tests either answer its "turn" request or
 * supply the list first.
 */
#include "core/net/http_client.h"
#include "core/p2p/p2p_session_manager.h"
#include "core/util/manual_timer_source.h"
#include "tests/core/p2p/log_capture.h"
#include "tests/core/p2p/recording_p2p_host.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"

#include <QTest>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::LogCapture;
using test::runTask;

// An empty server list is still an answer: it ends the wait for the relay.
const QVariantMap kTurnReply{{"kind", "turn"}, {"iceServers", QVariantList{}}};

// One manager with a recording slot and a clock and timers the test moves.
class P2pSignals : public ::testing::Test {
protected:
    // Each test picks its own key, because the order of the two keys decides which side invites
    // and which offers.
    void makeManager(const QString& deviceKey)
    {
        manager = std::make_unique<P2pSessionManager>(deviceKey, P2pSessionManager::Services{clock, timers, host, http},
                                                      WebRtcSession::Options{.localAddresses = {"127.0.0.1"}});
    }
    void signal(const QVariantMap& map) { runTask(manager->onSignal(map)); }
    std::optional<QString> bridge(const QString& peer) { return runTask(manager->ensureBridge(peer)); }
    // A relay's "turn" answer makes the ICE list known, asked for or not.
    void knowIceList() { signal(kTurnReply); }
    // Some tests also call this midway, to stop one manager before making the next.
    void TearDown() override
    {
        if (manager)
            runTask(manager->stopAll());
    }

    // The timers run on this same clock, so advancing them also moves the time against which
    // cooldowns are measured.
    ManualClock clock{1'000'000};
    ManualTimerSource timers{clock};
    test::RecordingP2pHost host;
    HttpClient http;
    std::unique_ptr<P2pSessionManager> manager;
};

TEST_F(P2pSignals, HigherKeyInvitesAndLowerKeyOffers)
{
    // "d12" sorts before "d9" as text, though 12 > 9.
    makeManager("d9");
    // The call stays pending until the relay answers "turn". After that the higher key merely
    // invites, and so returns no address.
    auto asking = manager->ensureBridge("d12");
    EXPECT_EQ(host.kindsSent(), QStringList{"turn"});
    signal(kTurnReply);
    EXPECT_EQ(runTask(std::move(asking)), std::nullopt);
    ASSERT_EQ(host.kindsSent(), (QStringList{"turn", "invite"}));
    EXPECT_EQ(host.sent[1].value("to"), "d12");
    // An invite from the lower key is not for this side to act on.
    signal({{"kind", "invite"}, {"from", "d12"}});
    EXPECT_EQ(host.sent.size(), 2);

    host.sent.clear();
    TearDown();
    makeManager("d12");
    knowIceList();
    // Clears the record so that what follows belongs to the invite alone.
    host.sent.clear();
    signal({{"kind", "invite"}, {"from", "d9"}});
    // The offer is produced asynchronously by the WebRTC session, so moving the manual timers
    // would not bring it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.kindsSent().contains("offer"); }, 10000));
    const QVariantMap offer = host.sent[host.kindsSent().indexOf("offer")];
    EXPECT_EQ(offer.value("to"), "d9");
    EXPECT_EQ(offer.value("type"), "offer");
    EXPECT_TRUE(offer.value("sdp").toString().contains("webrtc-datachannel"));
    // The manager leaves out its own key; the sender is added on the way to the peer.
    EXPECT_FALSE(offer.contains("from"));
}

TEST_F(P2pSignals, BusyOwnKeyAndFailedSetupGiveNullAndAFailedSetupCoolsDown)
{
    makeManager("d12");
    knowIceList();
    LogCapture log;
    // Kept pending on purpose: while this setup runs, a second request for the same peer returns
    // nothing at once instead of waiting or starting another.
    auto first = manager->ensureBridge("d9");
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.kindsSent().contains("offer"); }, 10000));
    EXPECT_EQ(runTask(manager->ensureBridge("d9")), std::nullopt);
    // The manager's own key is never a peer.
    EXPECT_EQ(runTask(manager->ensureBridge("d12")), std::nullopt);
    ASSERT_EQ(manager->peers().size(), 1u);
    EXPECT_TRUE(manager->peers()[0].busy);

    // Nobody answers: after 10 s the setup fails and the peer cools down.
    timers.advance(P2pSessionManager::kLinkWaitMs);
    EXPECT_EQ(runTask(std::move(first)), std::nullopt);
    EXPECT_TRUE(log.contains("[p2p] d9: соединение не встало — канал не открылся за 10 с"));
    const auto state = manager->peers().at(0);
    EXPECT_FALSE(state.busy);
    // The cooldown counts from the moment of failure, not from the start of the setup.
    EXPECT_EQ(state.cooldownUntil, clock.nowMs() + P2pSessionManager::kCooldownMs);

    const qsizetype offers = host.kindsSent().count("offer");
    // One millisecond before the end the request is still refused without a new offer. At the
    // exact end it is allowed again.
    timers.advance(P2pSessionManager::kCooldownMs - 1);
    EXPECT_EQ(bridge("d9"), std::nullopt);
    EXPECT_EQ(host.kindsSent().count("offer"), offers);
    timers.advance(1);
    auto again = manager->ensureBridge("d9");
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.kindsSent().count("offer") == offers + 1; }, 10000));
    // Lets the second setup fail as well, so that its pending task ends before the test does.
    timers.advance(P2pSessionManager::kLinkWaitMs);
    runTask(std::move(again));
}

TEST_F(P2pSignals, OfferBeforeAnyTurnReplyIsIgnored)
{
    makeManager("d9");
    // Without an ICE list the manager must neither reply nor create a peer entry, whichever signal
    // comes first.
    signal({{"kind", "offer"}, {"from", "d12"}, {"type", "offer"}, {"sdp", "v=0\r\n"}});
    signal({{"kind", "ice"}, {"from", "d12"}, {"candidate", "candidate:1 1 UDP 1 127.0.0.1 9 typ host"}});
    signal({{"kind", "answer"}, {"from", "d12"}, {"sdp", "v=0\r\n"}});
    EXPECT_TRUE(host.sent.isEmpty());
    EXPECT_TRUE(manager->peers().empty());
}

TEST_F(P2pSignals, ByeLeavesNoCooldownUnreachableDoes)
{
    makeManager("d9");
    knowIceList();
    // Put in by hand, as no real bridge exists here. It lets the test see that "unreachable" makes
    // the manager withdraw the peer's address.
    host.bridges.insert("d12", "127.0.0.1:5");
    EXPECT_EQ(bridge("d12"), std::nullopt);
    EXPECT_EQ(host.kindsSent().count("invite"), 1);

    // The peer is named under "to", because this reports on a signal addressed to it. Signals from
    // a peer carry "from".
    signal({{"kind", "unreachable"}, {"to", "d12"}});
    EXPECT_FALSE(host.bridges.contains("d12"));
    // The cooldown holds the invite count at 1. After it has run out, the next request brings the
    // count to 2.
    EXPECT_EQ(bridge("d12"), std::nullopt);
    EXPECT_EQ(host.kindsSent().count("invite"), 1);
    timers.advance(P2pSessionManager::kCooldownMs);
    EXPECT_EQ(bridge("d12"), std::nullopt);
    EXPECT_EQ(host.kindsSent().count("invite"), 2);

    // Sets a fresh cooldown, which the "bye" then lifts: the third invite goes out although no
    // time has passed.
    signal({{"kind", "unreachable"}, {"to", "d12"}});
    signal({{"kind", "bye"}, {"from", "d12"}});
    EXPECT_EQ(bridge("d12"), std::nullopt);
    EXPECT_EQ(host.kindsSent().count("invite"), 3);
    // A signal with no sender is not a peer's.
    signal({{"kind", "bye"}});
    signal({{"kind", "invite"}});
    EXPECT_EQ(host.kindsSent(), (QStringList{"invite", "invite", "invite"}));
}

TEST_F(P2pSignals, UnansweredTurnSwitchesP2pOffForThirtyMinutesUntilAReply)
{
    makeManager("d9");
    LogCapture log;
    auto first = manager->ensureBridge("d12");
    // A second request made during the wait joins it: one "turn" goes out for both, and both end
    // with nothing on timeout.
    auto joined = manager->ensureBridge("d13");
    EXPECT_EQ(host.kindsSent(), QStringList{"turn"});
    timers.advance(P2pSessionManager::kTurnReplyWaitMs - 1);
    EXPECT_TRUE(manager->available());
    timers.advance(1);
    EXPECT_EQ(runTask(std::move(first)), std::nullopt);
    EXPECT_EQ(runTask(std::move(joined)), std::nullopt);
    EXPECT_FALSE(manager->available());
    EXPECT_TRUE(log.contains("[p2p] релей не ответил про ICE — P2P отключён на 30 мин"));

    // While P2P is off, a request returns at once and does not ask the relay again.
    EXPECT_EQ(bridge("d12"), std::nullopt);
    EXPECT_EQ(host.kindsSent(), QStringList{"turn"});
    timers.advance(P2pSessionManager::kOffAfterSilentRelayMs - 1);
    EXPECT_FALSE(manager->available());
    // A late reply switches it on at once.
    signal(kTurnReply);
    EXPECT_TRUE(manager->available());
    // The late reply also supplied the ICE list, so the invite follows without another "turn".
    EXPECT_EQ(bridge("d12"), std::nullopt);
    EXPECT_EQ(host.kindsSent(), (QStringList{"turn", "invite"}));

    // Without a relay the request cannot go out: no bridge, P2P stays on.
    TearDown();
    host.sent.clear();
    host.relayConnected = false;
    makeManager("d9");
    EXPECT_EQ(bridge("d12"), std::nullopt);
    EXPECT_TRUE(manager->available());
}

TEST_F(P2pSignals, StoppingOrDestroyingTheManagerEndsEveryWaitWithNothing)
{
    enum class Stop { all, destroy };
    enum class Waits { forTurn, forLink };
    struct Case {
        const char* name;
        Stop stop;
        Waits waits;
    };
    // Both ways of stopping are crossed with both places where a request can be waiting.
    const Case cases[] = {
        {"destroyed while the relay has not answered \"turn\"", Stop::destroy, Waits::forTurn},
        {"destroyed while the channel has not opened", Stop::destroy, Waits::forLink},
        {"stopped while the relay has not answered \"turn\"", Stop::all, Waits::forTurn},
        {"stopped while the channel has not opened", Stop::all, Waits::forLink},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The host is shared by all rows, so signals of the previous one must not satisfy the wait
        // below.
        host.sent.clear();
        test::LogCapture log;
        makeManager("d12");
        // With the list known, the request goes on to an offer and waits for the channel. Without
        // it, the request stays at "turn".
        if (c.waits == Waits::forLink)
            knowIceList();
        auto asking = manager->ensureBridge("d9");
        const QString awaited = c.waits == Waits::forTurn ? "turn" : "offer";
        ASSERT_TRUE(QTest::qWaitFor([&] { return host.kindsSent().contains(awaited); }, 10000));
        // Makes sure that the stop below really ends a wait and does not meet a finished task.
        EXPECT_FALSE(asking.isReady());

        if (c.stop == Stop::destroy)
            manager.reset();
        else
            runTask(manager->stopAll());
        // Counted after the stop, so signals sent while stopping are allowed but nothing later is.
        const qsizetype sentAtStop = host.sent.size();
        // No timer moves: only the stop may end the wait.
        EXPECT_TRUE(QTest::qWaitFor([&] { return asking.isReady(); }, 10000));
        EXPECT_EQ(runTask(std::move(asking)), std::nullopt);
        EXPECT_EQ(host.sent.size(), sentAtStop) << "a stopped manager still signals";
        EXPECT_FALSE(log.contains("соединение не встало")) << "a stop is no failed setup";
        // Null in the destroyed rows, where there is no state left to look at.
        if (manager) {
            // Stopping is no verdict on the relay or the peer.
            EXPECT_TRUE(manager->available());
            for (const auto& peer : manager->peers())
                EXPECT_EQ(peer.cooldownUntil, std::nullopt);
            TearDown();
        }
    }
}

TEST_F(P2pSignals, KeepsTheIceListSixHours)
{
    makeManager("d9");
    knowIceList();
    EXPECT_EQ(bridge("d12"), std::nullopt);
    // One millisecond short of the limit the list is still used. Both requests send an invite with
    // no "turn" between them, and an unanswered invite sets no cooldown.
    timers.advance(P2pSessionManager::kIceListMaxAgeMs - 1);
    EXPECT_EQ(bridge("d12"), std::nullopt);
    EXPECT_EQ(host.kindsSent(), (QStringList{"invite", "invite"}));
    timers.advance(1);
    // At the exact limit the list has expired, so the relay is asked again before anything goes to
    // the peer.
    auto asking = manager->ensureBridge("d12");
    EXPECT_EQ(host.kindsSent().last(), "turn");
    // The entry that is not an object must not spoil the reply: the invite still follows.
    signal({{"kind", "turn"},
            {"iceServers", QVariantList{QVariantMap{{"urls", "stun:127.0.0.1:1"}}, QVariant("not an object")}}});
    runTask(std::move(asking));
    EXPECT_EQ(host.kindsSent().last(), "invite");
}

} // namespace
} // namespace orbvane
