/*
 * Checks the store that decides which ways to a peer are offered and in what order. Learned
 * endpoints and the given relays go in, and candidatesFor() returns them by kind and measured
 * speed, leaving out those that are backing off or paused. Reports of success, failure and whole
 * passes change that choice, and a hand-moved clock makes the waits exact. Endpoints can be
 * exported and written as text, while health and verification belong to the running store and are
 * dropped when the endpoints or the network change.
 */
#include "core/relay/peer_candidate_store.h"

#include "core/util/clock.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

namespace orbvane {
namespace {

const QStringList kRelays{"https://r1.example:8443/fs/T/p/", "https://r2.example/fs/T/p/"};

struct StoreFixture : ::testing::Test {
    // Returns the keys in the order offered, so a test can check both the order and which ways are
    // held back.
    QStringList keys(const QString& peer = "p", const QStringList& relays = kRelays) const
    {
        QStringList out;
        for (const auto& candidate : store.candidatesFor(peer, relays))
            out.append(candidate.key);
        return out;
    }
    // Finds a way only while it is offered. Tests must therefore fetch a candidate before they
    // report its failure, and use that copy afterwards.
    PeerCandidate candidate(const QString& key) const
    {
        for (const auto& c : store.candidatesFor("p", kRelays))
            if (c.key == key)
                return c;
        ADD_FAILURE() << "no candidate " << key.toStdString();
        return {};
    }
    ManualClock clock{1'000'000};
    PeerCandidateStore store{clock};
};

TEST_F(StoreFixture, OffersDirectTunnelBridgeThenRelays)
{
    // The tunnel endpoint is given first but offered second, so the order follows the kind of
    // route. Its "t:" mark is gone from both URL and key.
    store.noteDirectEndpoints("p", {"t:10.66.0.2:8080", "10.0.0.5:8080"});
    store.noteBridgeEndpoint("p", "127.0.0.1:5000");
    const auto candidates = store.candidatesFor("p", kRelays);
    ASSERT_EQ(candidates.size(), 5);
    EXPECT_EQ(candidates[0], (PeerCandidate{PeerRoute::direct, "http://10.0.0.5:8080/", "direct:10.0.0.5:8080"}));
    EXPECT_EQ(candidates[1], (PeerCandidate{PeerRoute::tunnel, "http://10.66.0.2:8080/", "tunnel:10.66.0.2:8080"}));
    EXPECT_EQ(candidates[2], (PeerCandidate{PeerRoute::bridge, "http://127.0.0.1:5000/", "bridge:127.0.0.1:5000"}));
    // A relay's key is its host name without port or path, and its URL is used unchanged.
    EXPECT_EQ(candidates[3], (PeerCandidate{PeerRoute::relay, kRelays[0], "relay:r1.example"}));
    EXPECT_EQ(candidates[4].key, "relay:r2.example");
    EXPECT_EQ(candidates[0].toString(), "direct:10.0.0.5:8080 → http://10.0.0.5:8080/");
    EXPECT_EQ(toString(PeerRoute::bridge), "PeerRoute.bridge");
    // A relay URL that does not parse is its own key; no relays, none offered.
    EXPECT_EQ(keys("p", {"::bad"}).last(), "relay:::bad");
    EXPECT_EQ(keys("nobody", {}), QStringList());
}

TEST_F(StoreFixture, PutsTheMeasuredEndpointFirst)
{
    store.noteDirectEndpoints("p", {"10.0.0.1:1", "10.0.0.2:2", "10.0.0.3:3"});
    EXPECT_EQ(keys("p", {}), QStringList({"direct:10.0.0.1:1", "direct:10.0.0.2:2", "direct:10.0.0.3:3"}));
    // The smaller measurement wins: 40 goes before 90, and the endpoint without one comes last,
    // though it was first in the list.
    store.noteSuccess("p", candidate("direct:10.0.0.3:3"), 40);
    store.noteSuccess("p", candidate("direct:10.0.0.2:2"), 90);
    EXPECT_EQ(keys("p", {}), QStringList({"direct:10.0.0.3:3", "direct:10.0.0.2:2", "direct:10.0.0.1:1"}));
    EXPECT_EQ(store.directHits(), 2);
    // Neither call adds a direct hit: the first is a relay, and the second passes false as its
    // last argument.
    store.noteSuccess("p", candidate("relay:r1.example"), 5);
    store.noteSuccess("p", candidate("direct:10.0.0.1:1"), std::nullopt, false);
    EXPECT_EQ(store.directHits(), 2);
}

TEST_F(StoreFixture, BacksOffFailingWays)
{
    store.noteDirectEndpoints("p", {"10.0.0.5:8080"});
    const auto direct = candidate("direct:10.0.0.5:8080");
    // 60 s, then 300 s after the second failure, 900, 1800, 1800.
    const qint64 expected[] = {60, 300, 900, 1800, 1800};
    for (const qint64 seconds : expected) {
        store.noteFailure("p", direct);
        // The wait runs from the failure and ends exactly on time: one millisecond earlier the way
        // is still held back. After the third failure, for instance, it returns at 900,000 ms.
        clock.advance(seconds * 1000 - 1);
        EXPECT_FALSE(keys().contains(direct.key)) << seconds;
        clock.advance(1);
        EXPECT_TRUE(keys().contains(direct.key)) << seconds;
    }
    // A success clears a running back-off at once, without waiting for the clock.
    store.noteFailure("p", direct);
    store.noteSuccess("p", direct);
    EXPECT_TRUE(keys().contains(direct.key));
    // The next failure starts again at 60 s.
    store.noteFailure("p", direct);
    clock.advance(60'000);
    EXPECT_TRUE(keys().contains(direct.key));
}

TEST_F(StoreFixture, AlwaysOffersOneRelay)
{
    store.noteFailure("p", candidate("relay:r1.example"));
    EXPECT_EQ(keys(), QStringList({"relay:r2.example"}));
    // Both relays now wait equally long, since the clock hasn't moved. One is offered all the
    // same, the first in the list, so a peer doesn't lose its last way.
    store.noteFailure("p", candidate("relay:r2.example"));
    EXPECT_EQ(keys(), QStringList({"relay:r1.example"}));
}

TEST_F(StoreFixture, PausesDirectWaysForTenPassesAfterThreeBadOnes)
{
    store.noteDirectEndpoints("p", {"10.0.0.5:8080"});
    // A clean pass in between starts the count again; passes that reached
    // nobody directly do not count either way.
    store.notePassResult(2, true);
    store.notePassResult(1, true);
    store.notePassResult(0, true);
    store.notePassResult(1, true);
    store.notePassResult(5, false);
    store.notePassResult(1, true);
    EXPECT_FALSE(store.directPaused());
    store.notePassResult(1, true);
    ASSERT_TRUE(store.directPaused());
    // The check comes before the report, so the tenth pass still runs without direct ways and its
    // report ends the pause. Bad results during the pause don't prolong it.
    for (int pass = 1; pass <= 10; ++pass) {
        EXPECT_EQ(keys(), QStringList({"relay:r1.example", "relay:r2.example"})) << pass;
        store.notePassResult(3, true);
    }
    EXPECT_FALSE(store.directPaused());
    EXPECT_EQ(keys().first(), "direct:10.0.0.5:8080");
}

TEST_F(StoreFixture, LearnsEndpointsAndForgetsTheirHealth)
{
    store.noteDirectEndpoints("p", {"10.0.0.5:8080"});
    const auto old = candidate("direct:10.0.0.5:8080");
    store.noteFailure("p", old);
    // The same list again keeps the back-off; an empty one is ignored.
    store.noteDirectEndpoints("p", {"10.0.0.5:8080"});
    store.noteDirectEndpoints("p", {});
    EXPECT_FALSE(keys().contains(old.key));
    // A changed list clears the back-off even of an endpoint that was in the old list.
    store.noteDirectEndpoints("p", {"10.0.0.5:8080", "10.0.0.6:8080"});
    EXPECT_TRUE(keys().contains(old.key));

    // Found by the sweep: first, once.
    store.noteFailure("p", old);
    store.noteDiscoveredEndpoint("p", "10.0.0.6:8080");
    store.noteDiscoveredEndpoint("p", "");
    EXPECT_EQ(store.exportEndpoints().value("p"), QStringList({"10.0.0.6:8080", "10.0.0.5:8080"}));
    EXPECT_FALSE(keys().contains(old.key));
    store.noteDiscoveredEndpoint("p", "10.0.0.5:8080");
    EXPECT_EQ(store.exportEndpoints().value("p"), QStringList({"10.0.0.5:8080", "10.0.0.6:8080"}));
    EXPECT_TRUE(keys().contains(old.key));

    store.noteBridgeEndpoint("p", "127.0.0.1:5000");
    store.noteFailure("p", candidate("bridge:127.0.0.1:5000"));
    // The new address replaces the old one and starts without its back-off. An empty address, as
    // below, withdraws the bridge.
    store.noteBridgeEndpoint("p", "127.0.0.1:5001");
    EXPECT_TRUE(keys().contains("bridge:127.0.0.1:5001"));
    store.noteBridgeEndpoint("p", "");
    EXPECT_FALSE(keys().join(' ').contains("bridge:"));

    store.noteFailure("p", candidate("relay:r1.example"));
    store.noteNetworkChanged();
    EXPECT_TRUE(keys().contains("relay:r1.example"));
}

TEST_F(StoreFixture, DropsLoopbackAndLinkLocalEndpointsFromAnySource)
{
    // Such addresses would lead a device to itself or its own link, not to the peer. The filter
    // looks behind the "t:" mark and covers direct lists, sweep finds and imports.
    store.noteDirectEndpoints("p", {"127.0.0.1:22", "10.0.0.5:8080", "t:127.9.9.9:80", "169.254.3.4:8080"});
    store.noteDiscoveredEndpoint("p", "127.0.0.1:8080");
    store.noteDiscoveredEndpoint("p", "t:169.254.1.1:8080");
    store.importEndpoints({{"q", {"127.0.0.1:631", "169.254.1.1:80"}}, {"r", {"192.168.1.4:80", "127.0.0.2:80"}}});
    store.noteDirectEndpoints("s", {"127.0.0.1:631"});
    // Peers q and s are left with no endpoint and so have no entry, not an empty one.
    EXPECT_EQ(store.exportEndpoints(),
              (QMap<QString, QStringList>{{"p", {"10.0.0.5:8080"}}, {"r", {"192.168.1.4:80"}}}));
    EXPECT_FALSE(PeerCandidateStore::isLocalOnlyEndpoint("169.255.0.1:80"));
    EXPECT_FALSE(PeerCandidateStore::isLocalOnlyEndpoint("t:10.66.0.2:8080"));
}

TEST_F(StoreFixture, KeepsThePassportUntilTheHealthIsForgotten)
{
    store.noteDirectEndpoints("p", {"10.0.0.5:8080"});
    const auto direct = candidate("direct:10.0.0.5:8080");
    EXPECT_TRUE(direct.needsPassport());
    EXPECT_FALSE(candidate("relay:r1.example").needsPassport());
    EXPECT_FALSE(store.isVerified("p", direct));
    // Verification is kept apart from the back-off, so neither a failure nor a success removes it.
    // It holds for one peer at one endpoint: q isn't verified by p's check.
    store.noteVerified("p", direct);
    store.noteFailure("p", direct);
    store.noteSuccess("p", direct);
    EXPECT_TRUE(store.isVerified("p", direct));
    EXPECT_FALSE(store.isVerified("q", direct));
    store.noteNetworkChanged();
    EXPECT_FALSE(store.isVerified("p", direct));
    store.noteVerified("p", direct);
    // Adding a second endpoint resets the peer's verification, even for the address that stayed.
    store.noteDirectEndpoints("p", {"10.0.0.5:8080", "10.0.0.7:1"});
    EXPECT_FALSE(store.isVerified("p", direct));
}

TEST(PeerCandidateStoreText, ReadsAndWritesTheStoredEndpoints)
{
    // Bad parts are skipped without losing the rest: the empty string and the number in "a", the
    // empty name, the empty list and the value that isn't a list. Text that can't be read at all
    // gives an empty map and no exception.
    EXPECT_EQ(PeerCandidateStore::endpointsFromText(R"({"a":["10.0.0.1:1","",5,"t:10.0.0.2:2"],"":["x"],)"
                                                    R"("b":[],"c":"10.0.0.3:3","d":["10.0.0.4:4"]})"),
              (QMap<QString, QStringList>{{"a", {"10.0.0.1:1", "t:10.0.0.2:2"}}, {"d", {"10.0.0.4:4"}}}));
    for (const char* bad : {"", "{", "[]", "null"})
        EXPECT_TRUE(PeerCandidateStore::endpointsFromText(bad).isEmpty()) << bad;
    // An empty map is written as empty text, not "{}", and that text reads back as an empty map.
    // Peers are written in name order, so equal maps give equal text.
    EXPECT_EQ(PeerCandidateStore::endpointsToText({}), "");
    EXPECT_EQ(PeerCandidateStore::endpointsToText({{"b", {"10.0.0.2:2"}}, {"a", {"10.0.0.1:1", "t:10.0.0.3:3"}}}),
              R"({"a":["10.0.0.1:1","t:10.0.0.3:3"],"b":["10.0.0.2:2"]})");
}

} // namespace
} // namespace orbvane
